# The x86-64 models of qemu-user that the cross checks run on, sourced by
# tests/processor_checks.sh and tests/older_x86.sh: each model, then the
# flags of x86-64-v2 and -v3 (as /proc/cpuinfo names them) that it lacks.
# Haswell has all that the implementations need; each of its variants lacks one
# flag that an implementation needs, so that each of an implementation's checks decides a run.
# There is none without BMI1 alone: qemu executes BMI2's BZHI only where
# the model has BMI1, and glibc, seeing BMI2, picks string functions that
# use it, so such a model (which no processor is) kills any program there.
x86_models=(
  "Haswell"
  "Haswell,-avx2 avx2"
  "Haswell,-bmi2 bmi2"
  "Haswell,-movbe movbe"
  "Nehalem avx avx2 bmi1 bmi2 fma movbe"
  "core2duo sse4_1 sse4_2 popcnt avx avx2 bmi1 bmi2 fma movbe"
)
# The models older than this one, on which the reference comparisons run.
older_x86_models=(Nehalem core2duo)

# x86_implementations_on "LACKS": a line for each x86-64 implementation of
# src/pair_loops/implementations.txt, narrowest first: its name, then the flags it
# needs that LACKS names (none where the model runs it).
x86_implementations_on() {
  local name needs
  awk '!/^#/ && NF && ($2 == "any" || $2 == "x86_64") { gsub(",", " ", $4); sub(/^-$/, "", $4); print $1, $4 }' \
    "$(dirname "${BASH_SOURCE[0]}")/../src/pair_loops/implementations.txt" |
    while read -r name needs; do
      echo "$name" $(comm -12 <(tr ' ' '\n' <<<"$needs" | sort) <(tr ' ' '\n' <<<"$1" | sort))
    done
}

# x86_lacks MODEL: what the model lacks, from the table above.
x86_lacks() {
  local row
  for row in "${x86_models[@]}"; do
    [ "${row%% *}" != "$1" ] || { [ "$row" = "$1" ] || echo "${row#* }"; return; }
  done
  echo "x86 models: no model $1" >&2
  return 1
}
