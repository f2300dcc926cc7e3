# Shared by the shell benchmarks; source it from the repository's top folder.

# Prints the path of the C++ benchmark program NAME (bench/NAME.cpp without "bench_"), building
# it first when it is missing: in $TURNPOST_BENCH_BUILD when set, else in the product build.
bench_program() {
  local build=${TURNPOST_BENCH_BUILD:-build/product} program="bench_$1"
  if [ ! -x "$build/$program" ]; then
    if [ ! -f "$build/CMakeCache.txt" ]; then
      if [ "$build" = build/product ]; then
        cmake --preset product >/dev/null
      else
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
      fi
    fi
    cmake --build "$build" --target "$program" >/dev/null
  fi
  printf '%s\n' "$build/$program"
}
