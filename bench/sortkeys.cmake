# sort-key benchmarks
