#!/usr/bin/env bash
# furnace-cli's default run within 1,000,000 KB of address space (ulimit -v
# 1000000) on 1, 4 and 15 threads and on every core: the same report as
# without the limit. Memory reserved per thread would run out here.
#
#   check_cli_address_space.sh FURNACE-CLI
set -u
cli=$1
expected=$("$cli" --quiet --decimal-separator=,) || { echo "furnace-cli failed without a limit"; exit 1; }
failed=0
for threads in --threads=1 --threads=4 --threads=15 ""; do
  got=$(ulimit -v 1000000 && "$cli" --quiet --decimal-separator=, $threads 2>&1)
  status=$?
  if [ $status -ne 0 ] || [ "$got" != "$expected" ]; then
    echo "FAIL: ${threads:-every core} under ulimit -v 1000000: status $status, $(head -c 200 <<<"$got")"
    failed=1
  fi
done
exit $failed
