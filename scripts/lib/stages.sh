# Wall times of a script's stages, sourced by the build and CI scripts.
#   stages_begin <script>   before the first stage
#   stage <name>            ends the stage before it (printing its time) and starts <name>
#   stage done              ends the last one
# With KELMAR_STAGE_LOG naming a file, each ended stage is also appended to it as
# "<seconds> <script>/<name>", so that .ci/run can print every stage of a run in one table,
# the stages of a script that failed included.
stages_begin() {
  stages_script=$1
  stages_name=
  stages_start=$SECONDS
  trap 'stage_end' EXIT
}

stage_end() {
  [ -n "$stages_name" ] || return 0
  local took=$((SECONDS - stages_start))
  echo "$stages_script: $stages_name took $took s"
  if [ -n "${KELMAR_STAGE_LOG:-}" ]; then
    echo "$took $stages_script/$stages_name" >>"$KELMAR_STAGE_LOG"
  fi
  stages_name=
}

stage() {
  stage_end
  [ "$1" != done ] || return 0
  stages_name=$1
  stages_start=$SECONDS
  echo "$stages_script: $1"
}

# The stages in KELMAR_STAGE_LOG as a table, with the total since <start> (a SECONDS value).
stages_report() {
  local start=$1
  echo "stage times:"
  awk '{ took = $1; sub(/^[0-9]+ /, ""); printf "  %-36s %6d s\n", $0, took }' "$KELMAR_STAGE_LOG"
  printf '  %-36s %6d s\n' total $((SECONDS - start))
}
