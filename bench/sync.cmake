# data-layer benchmarks
