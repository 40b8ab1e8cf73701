#!/bin/sh
# manpage.sh [--commands] PROGRAM SECTIONS OUT
# Writes the manual page of PROGRAM (section 1) from what the program says
# of itself: "PROGRAM --version", "PROGRAM --help" and, with --commands,
# "PROGRAM WORD --help" of every command word of "PROGRAM --list-commands"
# (the commands' lines of the main help give way to those). SECTIONS
# adds what the help does not say, help2man's way: "[NAME]", "[SEE ALSO]" …
# headings, each followed by troff text. OUT is gzipped when it ends in .gz.
#
# The help is read as the programs print it: "Usage:" lines, headings
# ("Options:") alone on an unindented line, items indented by two blanks
# ("  --name VALUE   what it does", "  config get SECTION KEY"), their
# descriptions indented further, other text as paragraphs.
set -eu
with_commands=0
if [ "$1" = --commands ]; then
  with_commands=1
  shift
fi
program=$1
sections=$2
out=$3
name=$(basename "$program")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A help that does not come (a program that does not start) fails the build.
"$program" --version >"$work/version"
version=$(head -n 1 "$work/version")
{
  echo "@@HELP"
  "$program" --help
  : >"$work/commands"
  if [ "$with_commands" = 1 ]; then
    "$program" --list-commands >"$work/commands"
    for word in $(cut -f1 "$work/commands" | cut -d' ' -f1 | uniq); do
      echo "@@WORD $word"
      "$program" "$word" --help
    done
  fi
  echo "@@SECTIONS"
  cat "$sections"
} >"$work/input"

LC_ALL=C.UTF-8 awk -v name="$name" -v version="$version" '
function esc(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  if (s ~ /^[.\047]/) s = "\\&" s
  return s
}
# A usage or option text: options and literal words bold, placeholders italic.
function styled(s,    n, parts, i, t, core, out, tail) {
  n = split(s, parts, " ")
  out = ""
  for (i = 1; i <= n; i++) {
    t = parts[i]
    tail = ""
    if (t ~ /.[,;]$/) { tail = substr(t, length(t)); t = substr(t, 1, length(t) - 1) }
    core = t
    gsub(/[][(),|]/, "", core)
    if (core ~ /^-/ || core ~ /^[a-z][a-z0-9-]*$/)
      t = "\\fB" esc(t) "\\fR"
    else if (core ~ /^[A-Z][A-Z0-9_.=-]*$/)
      t = "\\fI" esc(t) "\\fR"
    else
      t = esc(t)
    out = out (i > 1 ? " " : "") t tail
  }
  return out
}
function put(section, text) {
  if (!(section in body)) order[++count] = section
  body[section] = body[section] text "\n"
}
# One item: "  TAG   DESCRIPTION" (two blanks or more between them).
function item(section, line, subsection,    tag, desc, at) {
  line = substr(line, 3)
  # (two blanks before an option group are still the synopsis)
  at = match(line, /  +[^ []/)
  if (at > 0) {
    RLENGTH -= 1
    tag = substr(line, 1, at - 1)
    desc = substr(line, at + RLENGTH)
  } else {
    tag = line
    desc = ""
  }
  put(section, ".TP\n" styled(tag) (desc != "" ? "\n" esc(desc) : ""))
}
function heading(line) {
  sub(/:$/, "", line)
  return toupper(line)
}
BEGIN { part = ""; count = 0 }
FILENAME == listing { split($0, f, "[ \t]"); listed[f[1]] = 1; next }
/^@@HELP$/ { part = "help"; section = "DESCRIPTION"; next }
/^@@WORD / { part = "word"; word = substr($0, 8); put("COMMANDS", ".SS " word); words[word] = 1; next }
/^@@SECTIONS$/ { part = "sections"; section = ""; next }
part == "help" {
  if ($0 ~ /^[Uu]sage: /) { line = $0; sub(/^[Uu]sage: +/, "", line); put("SYNOPSIS", styled(line) "\n.br"); next }
  if ($0 ~ /^[A-Z][A-Za-z ]*:$/) { section = heading($0); next }
  if ($0 ~ /^$/) { put(section, ".PP"); next }
  if ($0 ~ /^  [^ ]/) {
    first = $0; sub(/^  /, "", first); sub(/ .*/, "", first)
    # The commands come from their own help below.
    if (commands && (first in listed)) { skipping = 1; next }
    skipping = 0
    item(section == "DESCRIPTION" && first ~ /^-/ ? "OPTIONS" : section, $0)
    next
  }
  if ($0 ~ /^   /) { if (!skipping) { line = $0; sub(/^ +/, "", line); put(section, esc(line)) } next }
  put(section, esc($0))
  next
}
part == "word" {
  if ($0 ~ /^$/) { put("COMMANDS", ".PP"); next }
  if ($0 ~ /^[Uu]sage: /) { line = $0; sub(/^[Uu]sage: +/, "", line); put("COMMANDS", ".TP\n" styled(line)); next }
  if ($0 ~ /^[A-Z][A-Za-z ]*:$/) { put("COMMANDS", ".PP\n\\fB" esc($0) "\\fR"); next }
  if ($0 ~ /^  [^ ]/) { item("COMMANDS", $0); next }
  line = $0; sub(/^ +/, "", line); put("COMMANDS", esc(line))
  next
}
part == "sections" {
  if ($0 ~ /^\[[A-Z ]+\]$/) { section = substr($0, 2, length($0) - 2); next }
  if (section != "") put(section, $0)
  next
}
END {
  printf ".TH %s 1 \"\" \"%s\" \"User Commands\"\n", toupper(esc(name)), esc(version)
  # Option names are not to be split or spread.
  print ".nh\n.ad l"
  split("NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS", first_ones, " ")
  split("EXIT@STATUS ENVIRONMENT FILES EXAMPLES SEE@ALSO", last_ones, " ")
  for (i = 1; i <= 5; i++) emit(first_ones[i])
  for (i = 1; i <= count; i++) if (!(order[i] in done) && !is_last(order[i])) emit(order[i])
  for (i = 1; i <= 5; i++) { s = last_ones[i]; gsub(/@/, " ", s); emit(s) }
}
function is_last(s,    i, t) {
  for (i = 1; i <= 5; i++) { t = last_ones[i]; gsub(/@/, " ", t); if (t == s) return 1 }
  return 0
}
function emit(s,    text) {
  if (!(s in body) || (s in done)) return
  done[s] = 1
  text = body[s]
  sub(/^(\.PP\n)+/, "", text)
  gsub(/(\.PP\n)+\.PP\n/, ".PP\n", text)
  sub(/(\.PP\n)+$/, "", text)
  printf ".SH %s\n%s", s, text
}
' commands=$with_commands listing="$work/commands" "$work/commands" "$work/input" >"$work/page" 2>"$work/awk-errors" || {
  cat "$work/awk-errors" >&2
  exit 1
}

case "$out" in
  *.gz) gzip -9n <"$work/page" >"$out.tmp" ;;
  *) cp "$work/page" "$out.tmp" ;;
esac
mv "$out.tmp" "$out"
