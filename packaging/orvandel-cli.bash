# bash completion for orvandel-cli. The commands, their words and options come from the
# program's own "help", so they follow the program; zones come from the data folder in use.
_orvandel_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local cli=${COMP_WORDS[0]}
    local folders=() command="" i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case "$word" in
        --config-dir | --data-dir)
            folders+=("$word" "${COMP_WORDS[i + 1]}")
            ((i++))
            ;;
        --config-dir=* | --data-dir=*) folders+=("$word") ;;
        -*) ;;
        *) [ -z "$command" ] && command=$word ;;
        esac
    done

    case "$prev" in
    --config-dir | --data-dir | --folder)
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    --file | --output | import)
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    esac

    local help
    help=$("$cli" help 2>/dev/null) || return
    if [ -z "$command" ]; then
        local names
        names=$(sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' <<<"$help")
        COMPREPLY=($(compgen -W "$names help --config-dir --data-dir --version" -- "$cur"))
        return
    fi
    local synopsis
    synopsis=$(grep -m1 "^  $command\( \|\$\)" <<<"$help")

    # The zones of the data folder in use: after --zones (a comma-separated list) and as the
    # ZONE words of "zones".
    local zones=""
    if [ "$prev" = --zones ] || { [ "$command" = zones ] && [[ $cur == .* ]]; }; then
        zones=$("$cli" "${folders[@]}" zones list 2>/dev/null | cut -f2)
    fi
    if [ "$prev" = --zones ]; then
        local done=${cur%,*}, last=${cur##*,}
        [[ $cur == *,* ]] || done=""
        COMPREPLY=($(compgen -P "$done" -W "$zones" -- "$last"))
        compopt -o nospace 2>/dev/null
        return
    fi
    # An option's values when the help spells them out: "--mode direct|words|...".
    if [[ $prev == --* ]]; then
        local values
        values=$(grep -o -- "$prev [a-z0-9.,|-]*[a-z]" <<<"$synopsis" | head -n1 | cut -d' ' -f2)
        if [ -n "$values" ]; then
            COMPREPLY=($(compgen -W "${values//|/ }" -- "$cur"))
            return
        fi
    fi
    # The words that may follow the command ("zones list | add ...") and its options.
    local words options
    words=$(sed -e "s/^  $command//" -e 's/\[[^]]*\]//g' <<<"$synopsis" | tr ' |' '\n\n' |
        grep -x '[a-z][a-z]*')
    options=$(grep -o -- '--[a-z][a-z-]*' <<<"$synopsis" | sort -u)
    COMPREPLY=($(compgen -W "$words $options $zones" -- "$cur"))
}
complete -F _orvandel_cli orvandel-cli
