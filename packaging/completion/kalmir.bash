# bash completion for kalmir: its commands, each command's options, the values of --format,
# folders after --dir and files where a file is asked for. The commands and options are read
# from the program's own --help, so the completion always offers what the installed kalmir
# takes.

# Options whose value is the next word.
_kalmir_takes_value() {
  case $1 in
    --dir | --port | --format | --since | --until | --output | --top | --plot | --charset | \
      --help-file | --ncid | --ncid-* | --mqtt | --mqtt-* | --on-call | --line | --default-line | \
      --http | --http-* | --client-id | --topic | --max-lines)
      return 0
      ;;
  esac
  return 1
}

_kalmir() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev="" program=${COMP_WORDS[0]}
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # The command path typed so far ("export calls"), option values passed by.
  local path=() i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == -* ]]; then
      [[ $word != *=* ]] && _kalmir_takes_value "$word" && ((i++))
      continue
    fi
    case ${#path[@]}:${path[0]:-} in
      0:) path+=("$word") ;;
      1:export | 1:import) path+=("$word") ;;
      *) ;; # an operand: a folder or a file
    esac
  done

  local help
  help=$("$program" "${path[@]}" --help 2>/dev/null)

  case $prev in
    --dir)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --format)
      local forms
      forms=$(sed -n 's/.*--format [A-Z]*:{\([^}]*\)}.*/\1/p' <<<"$help" | head -n 1)
      mapfile -t COMPREPLY < <(compgen -W "${forms//,/ }" -- "$cur")
      return
      ;;
    --port | --output | --plot | --help-file | --mqtt-password-file | --http-password-file | \
      --http-cert | --http-key | --on-call)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
  esac
  _kalmir_takes_value "$prev" && return

  if [[ $cur == -* ]]; then
    # The option lines of the help: "  -v,--verbose   log protocol detail too".
    local options
    options=$(sed -n 's/^  *\(-[^ ]*\).*/\1/p' <<<"$help" | tr ',' ' ')
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  local commands
  commands=$(sed -n '/^Subcommands:/,/^$/s/^  \([a-z]*\) .*/\1/p' <<<"$help")
  if [ -n "$commands" ]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
  elif [ "${path[*]}" = setup ]; then
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  elif [ "${path[*]}" = "import book" ]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -o filenames -F _kalmir kalmir
