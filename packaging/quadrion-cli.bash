# SPDX-License-Identifier: GPL-2.0-or-later
# bash completion for quadrion-cli

# Every command with its options, in one table ("quadrion-cli" for the options
# before a command). After "=" comes what an option takes: "file", choices
# separated by "|", or nothing for a number or a text.
declare -gA _quadrion_cli_options=(
  [quadrion-cli]="-h --help -V --version"
  [demod]="-h --help --threshold= --pregain= --sep-left= --sep-right= --gate=on|off
           --settings=file --log=file --auto --no-auto --auto-seconds= --sum-delay= --align --wide
           --allow-truncated -q --quiet --output-dir=file --format=flac|wav|rf64 --jobs=
           --cue=file --split-at= --input-eq=flat|riaa --half-speed --speed=
           --pickup=velocity|displacement --invert=left|right|both|none --conceal-dropouts --narrow
           --diff-path=specified|documented --transition= --expander-ref= --expander-attack=
           --expander-release="
  [synth]="-h --help --seconds= --tone= --sweep= --noise= --pan= --carrier-db= --noise-db= --dropout= --seed=
           --rate=88200|96000|176400|192000 --band= --separation= --diff-delay= --speed= -q --quiet
           --preamp=riaa --pickup=velocity|displacement --invert=left|right|both
           --record-format=specified|documented --transition= --compander-ref= --attack= --release=
           --test-record= --band-seconds="
  [measure]="-h --help --threshold= --sep-left= --sep-right= --auto --sum-delay= --align
             --specified-chain --wide --freqs= --level= --carrier-db= --csv=file --plot=file --threads=
             --diff-path=specified|documented --transition= --expander-ref= --expander-attack=
             --expander-release= --record-format=specified|documented --models"
  [analyze]="-h --help --threshold= --pregain= --wide --interval= --csv=file --plot=file -q --quiet"
  [calibrate]="-h --help --settings=file --invert=left|right|both|none -q --quiet
               --diff-path=specified|documented --transition= --expander-ref= --expander-attack=
               --expander-release="
)

_quadrion_cli_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_quadrion_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--gate=o" reaches us as "--gate" "=" "o".
  if [[ $cur == "=" ]]; then
    cur=""
  elif [[ $prev == "=" ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  local command=quadrion-cli word i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word != quadrion-cli && $word != -* && -v "_quadrion_cli_options[$word]" ]]; then
      command=$word
      break
    fi
  done

  local spec takes names=()
  for spec in ${_quadrion_cli_options[$command]}; do
    names+=("${spec%%=*}")
    if [[ $spec == *=* && $prev == "${spec%%=*}" ]]; then
      takes=${spec#*=}
      case $takes in
        file) _quadrion_cli_files "$cur" ;;
        "") COMPREPLY=() ;;
        *) mapfile -t COMPREPLY < <(compgen -W "${takes//|/ }" -- "$cur") ;;
      esac
      return
    fi
  done

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${names[*]}" -- "$cur")
  elif [[ $command == quadrion-cli ]]; then
    local commands=("${!_quadrion_cli_options[@]}")
    mapfile -t COMPREPLY < <(compgen -W "${commands[*]/quadrion-cli/}" -- "$cur")
  else
    _quadrion_cli_files "$cur"
  fi
}

complete -F _quadrion_cli quadrion-cli
