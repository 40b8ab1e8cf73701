#!/bin/sh
# bash-completion.sh CLI OUT
# Writes the bash completion of veldrin-cli from its "--list-commands"
# (one line per command: "WORD[ SUB]<TAB>--option[=PLACEHOLDER] …"), so it
# offers whatever commands and options the program has.
set -eu
cli=$1
out=$2

commands=$("$cli" --list-commands)
[ -n "$commands" ] || { echo "$cli --list-commands printed nothing" >&2; exit 1; }
case "$commands" in
  *"'"*) echo "$cli --list-commands: a quote cannot be embedded" >&2; exit 1 ;;
esac

{
  cat <<'EOF'
# bash completion for veldrin-cli (made at build time from "veldrin-cli --list-commands")
EOF
  printf "_veldrin_cli_commands='\n%s\n'\n" "$commands"
  cat <<'EOF'

# The values of an option by its placeholder: choices (a|b), folders, files.
_veldrin_cli_value()
{
    local placeholder=$1 cur=$2
    case $placeholder in
        *[a-z0-9]\|[a-z0-9]*) COMPREPLY=($(compgen -W "${placeholder//|/ }" -- "$cur")) ;;
        *DIR* | *FOLDER*) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")) ;;
        *FILE* | *.*) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")) ;;
        *) COMPREPLY=() ;;
    esac
}

_veldrin_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local word=${COMP_WORDS[1]-} second=${COMP_WORDS[2]-}
    local path options words="" subs="" own="" line opt found=""
    COMPREPLY=()
    while IFS=$'\t' read -r path options; do
        [ -n "$path" ] || continue
        case " $words " in *" ${path%% *} "*) ;; *) words="$words ${path%% *}" ;; esac
        [ "${path%% *}" = "$word" ] || continue
        if [ "$path" = "$word" ]; then
            own=1
        else
            subs="$subs ${path#* }"
        fi
        if [ "$path" = "$word $second" ] && [ "$COMP_CWORD" -gt 2 ]; then
            found=$options
        elif [ "$path" = "$word" ] && [ -z "$found" ]; then
            found=$options
        fi
    done <<<"$_veldrin_cli_commands"

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$words --help --version" -- "$cur"))
        return
    fi
    # A subcommand chosen after the word: its own options, not the word's.
    case " $subs " in
        *" $second "*) [ "$COMP_CWORD" -gt 2 ] || found="" ;;
    esac
    for opt in $found; do
        if [ "${opt%%=*}" = "$prev" ] && [ "$opt" != "$prev" ]; then
            _veldrin_cli_value "${opt#*=}" "$cur"
            return
        fi
    done
    if [[ $cur == -* ]]; then
        local names="--help"
        for opt in $found; do names="$names ${opt%%=*}"; done
        COMPREPLY=($(compgen -W "$names" -- "$cur"))
        return
    fi
    if [ "$COMP_CWORD" -eq 2 ] && [ -n "$subs" ]; then
        COMPREPLY=($(compgen -W "$subs" -- "$cur"))
        [ -z "$own" ] && return
    fi
    # Operands (FILE, ADDRESS …): file names.
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($(compgen -f -- "$cur"))
}
complete -F _veldrin_cli veldrin-cli
EOF
} >"$out.tmp"
mv "$out.tmp" "$out"
