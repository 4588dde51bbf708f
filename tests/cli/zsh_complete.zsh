# usage: zsh -f zsh_complete.zsh COMPLETION_DIR OUT_FILE LINE [unsorted]
# An interactive zsh in a pseudo-terminal types LINE and a Tab; every candidate that the
# completion adds is written to OUT_FILE, and with "unsorted" a line "(unsorted)" before the
# candidates of a group that zsh shows in their own order (compadd -o nosort). A command
# typed after it marks the end.
zmodload zsh/zpty || exit 9
dir=$1 out=$2 line=$3 unsorted=${4:-}
: > "$out"
zpty z zsh -f -i || exit 9
zpty -w z "PS1=''; fpath=(${(q)dir} \$fpath); autoload -U compinit; compinit -u -D"
if [[ -n $unsorted ]]; then
    zpty -w z "compadd() { (( \${@[(I)nosort]} )) && print -r -- '(unsorted)' >> ${(q)out}; builtin compadd -O __hits \"\$@\"; print -l -- \"\${__hits[@]}\" >> ${(q)out} }"
else
    zpty -w z "compadd() { builtin compadd -O __hits \"\$@\"; print -l -- \"\${__hits[@]}\" >> ${(q)out} }"
fi
zpty -w -n z "$line"$'\t'
# Input typed while the completion runs would cut it short: wait for its first candidates.
for i in {1..400}; do [[ -s $out ]] && break; sleep 0.05; done
zpty -w z $'\C-u'"print -r -- done > ${(q)out}.done"
for i in {1..200}; do [[ -e $out.done ]] && break; sleep 0.05; done
zpty -d z
[[ -e $out.done ]]
