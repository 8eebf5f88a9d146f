# Bash completion for fixdesk: its commands, their options, and files or folders where an option or
# argument names one. Device names are not completed (finding them takes a scan).
_fixdesk() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "scan connect status recover reboot logs terminal --help --version --serve --automation
      --set-service-password --set-admin-password --forget-host" -- "$cur"))
    return
  fi
  local options="--help"
  case ${COMP_WORDS[1]} in
    recover)
      if [[ $prev == --branch ]]; then
        COMPREPLY=($(compgen -W "master rc test dev" -- "$cur"))
        return
      fi
      options="--branch --factory-reset --help"
      ;;
    logs)
      if [[ $cur != -* ]] && ((COMP_CWORD == 3)); then
        COMPREPLY=($(compgen -f -- "$cur"))
        return
      fi
      ;;
    --serve)
      case $prev in
        --save-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --token-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --listen) return ;;
      esac
      options="--listen --token-file --save-dir"
      ;;
    scan) options="--table --explain --help" ;;
    --set-service-password | --set-admin-password | --forget-host | --automation | --version) return ;;
  esac
  [[ $cur == -* ]] && COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _fixdesk fixdesk
