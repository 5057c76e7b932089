#!/usr/bin/env bash
# Checks that the C++ sources keep the tree's .clang-format (clang-format 14) and name
# each include's folder (HACKING.md), and that no line of the documents (README.md,
# HACKING.md, docs/*.md) is longer than 100 characters, so they read in a terminal. The
# C sources compiled for DOS with bcc keep their own style: bcc's #asm blocks are no C.
# With --fix the sources are formatted in place instead; the documents have no --fix:
# reflow what is too long by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cc' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
  exit 0
fi
status=0
if ! clang-format --dry-run --Werror "${sources[@]}" 2>/tmp/check-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/check-format.$$ | cut -d: -f1 | sort -u |
    sed 's/^/not formatted: /' >&2
  echo "Run scripts/check-format.sh --fix to format them." >&2
  status=1
fi
rm -f /tmp/check-format.$$
if git grep -nE '^\s*#\s*include\s*"[^"/]*"' -- '*.cc' '*.h' >/tmp/check-includes.$$; then
  sed 's/^/include without its folder: /' /tmp/check-includes.$$ >&2
  status=1
fi
rm -f /tmp/check-includes.$$

# Lengths are counted in UTF-8 characters, not bytes; a URL alone on its line (it cannot
# be broken) is exempt.
mapfile -t documents < <(git ls-files README.md HACKING.md 'docs/*.md')
if ! perl -CSD -ne '
    chomp;
    if (length > 100 && !/^\s*<?https?:\/\/\S+>?\s*$/) {
      printf STDERR "too long: %s:%d (%d characters)\n", $ARGV, $., length;
      $bad = 1;
    }
    close ARGV if eof;
    END { exit($bad ? 1 : 0) }' "${documents[@]}"; then
  echo "Reflow those lines to 100 columns (there is no --fix for prose)." >&2
  status=1
fi
exit $status
