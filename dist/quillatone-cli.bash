# bash completion for quillatone-cli and quillatone

# The extensions of the input formats and CUE sheets (_filedir adds their upper-case forms).
_quillatone_audio='wav|ofr|wv|ape|mp3|wma|ogg|mpc|spx|flac|aac|mp4|cue'

_quillatone_cli() {
    local cur prev words cword
    _init_completion || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'probe info convert tag --version --help' -- "$cur"))
        return
    fi

    case $prev in
        --to)
            COMPREPLY=($(compgen -W 'wav mp3 wma ogg ape flac opus m4a' -- "$cur"))
            return
            ;;
        --out)
            _filedir -d
            return
            ;;
        --settings)
            _filedir ini
            return
            ;;
        --name-rule)
            COMPREPLY=($(compgen -W '0 1' -- "$cur"))
            return
            ;;
        --cover)
            _filedir '@(jpg|jpeg|png|JPG|JPEG|PNG)'
            return
            ;;
        --title | --artist | --album | --year | --genre | --comment | --track | --disc | \
            --album-artist)
            return
            ;;
    esac

    local options
    case ${words[1]} in
        probe | info) options='--json --settings' ;;
        convert) options='--to --out --settings --name-rule' ;;
        tag) options='--title --artist --album --year --genre --comment --track --disc
            --album-artist --cover --settings' ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --" -- "$cur"))
        return
    fi
    _filedir "$_quillatone_audio"
}
complete -F _quillatone_cli quillatone-cli

# The desktop program takes the files to add to its list.
_quillatone() {
    local cur prev words cword
    _init_completion || return
    _filedir "$_quillatone_audio"
}
complete -F _quillatone quillatone
