# The database tests: pgTAP files run against a fresh, migrated database of the test cluster.
add_test(NAME backend_sql COMMAND ${PROJECT_SOURCE_DIR}/tests/backend/sql/run)
set_tests_properties(backend_sql PROPERTIES LABELS e2e TIMEOUT 300 FIXTURES_REQUIRED backend_pg
                     ENVIRONMENT "KELU_PG_DIR=${KELU_TEST_PG_DIR}")
