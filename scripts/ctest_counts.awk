# Reads a ctest log and prints its counts as "P/T passed, S skipped". ctest
# counts a skipped test among those that did not fail; here it is counted
# as skipped, not passed. The skipped ones are those that ctest lists under
# "The following tests did not run:" with "(Skipped)".
/ tests? failed out of [0-9]+$/ {
  for (i = 1; i <= NF; i++) {
    if ($i == "failed") {
      failed = $(i - 2)
    }
  }
  total = $NF
}
/^The following tests did not run:$/ {
  not_run = 1
  next
}
not_run && /^[[:space:]]+[0-9]+ - .* \(Skipped\)$/ {
  skipped++
  next
}
not_run && !/^[[:space:]]+[0-9]+ - / {
  not_run = 0
}
END {
  printf "%d/%d passed, %d skipped\n", total - failed - skipped, total, skipped
}
