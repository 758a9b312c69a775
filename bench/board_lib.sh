# The board that the whole-run benchmarks build, sourced by each of them
# (each sets `here`, its own folder, first).

# use_taglis [BINARY]: `taglis`, the binary measured (build/taglis unless
# given), and `measure`, the meter of a run's CPU and peak memory; ends the
# script when there is no such binary.
use_taglis() {
  taglis=$(realpath "${1:-$here/../build/taglis}")
  [ -x "$taglis" ] || { echo "no taglis binary at $taglis (build first)" >&2; exit 1; }
  measure="python3 $here/measure.py"
}

# start_board WORK DEFAULT-CATEGORY: makes WORK/board with its upload and
# download directories, goes into it (setting `board`) and writes its setup
# file, TAGLIS.CFG.
start_board() {
  board=$1/board
  mkdir -p "$board/UPLOAD" "$board/DOWNLOAD"
  cd "$board"
  printf '%s\r\n' ' 46 ' 'MASTER.LST' 'UPLOADS.LST' '1' 'DIR.CAT' 'DOWNLOAD\' 'UPLOAD\' \
    'New upload - no description' "$2" 'ZIP' > TAGLIS.CFG
}

# category_file COUNT: DIR.CAT with the codes K00, K01, ... in three fields a record.
category_file() {
  awk -v codes="$1" 'BEGIN {
    for (i = 0; i < codes; i++) printf "%d,K%02X,\"Category number %d\"\r\n", i + 1, i, i + 1
  }' > DIR.CAT
}

# listing LINES NAMES [NAMED FIRST NAMED-NAMES]: LINES full record lines of a
# 46-column description, the name of line I the printf format NAMES of I;
# the first NAMED lines are named NAMED-NAMES of FIRST + I instead (the
# files of the board that the listing names).
listing() {
  awk -v lines="$1" -v names="$2" -v named="${3:-0}" -v first="${4:-0}" -v named_names="${5:-}" 'BEGIN {
    for (i = 0; i < lines; i++) {
      name = i < named ? sprintf(named_names, first + i) : sprintf(names, i)
      printf "%-12s  %7d  03-15-90  %-46s%s\r\n", name, 1000 + i * 37, "Description of listed file number " i, "UTL"
    }
  }'
}

# median_and_best "MS MS ...": "MEDIAN BEST" of the figures.
median_and_best() {
  tr ' ' '\n' <<< "$1" | sort -n | awk 'NF { v[++n] = $1 } END { print v[int((n + 1) / 2)], v[1] }'
}
