#!/usr/bin/env bash
# The collection's documentation: ansible-doc renders both modules without a
# warning; their EXAMPLES and the example playbook pass ansible-playbook's
# syntax check; the collection's README names every key each module returns.
#   doc-test.sh SOURCE_DIR WORK
set -euo pipefail
src=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/environment.sh"
collection=$src/ansible/ansible_collections/talvo/qz7
fail=0
cd "$work"

listed=$(ansible-doc -t module -l talvo.qz7 2>"$work/list.err")
for module in headsets firmware; do
    grep -q "^talvo.qz7.$module " <<<"$listed" || { echo "doc-test.sh: ansible-doc -l does not list $module"; fail=1; }
done
[ ! -s "$work/list.err" ] || { echo "doc-test.sh: ansible-doc -l said:"; cat "$work/list.err"; fail=1; }

for module in headsets firmware; do
    if ! ansible-doc "talvo.qz7.$module" >"$work/$module.txt" 2>"$work/$module.err"; then
        echo "doc-test.sh: ansible-doc talvo.qz7.$module failed:"; cat "$work/$module.err"; fail=1; continue
    fi
    [ ! -s "$work/$module.err" ] || { echo "doc-test.sh: ansible-doc talvo.qz7.$module warned:"; cat "$work/$module.err"; fail=1; }
    for section in OPTIONS ATTRIBUTES EXAMPLES 'RETURN VALUES'; do
        grep -q "^$section" "$work/$module.txt" || { echo "doc-test.sh: $module: no $section"; fail=1; }
    done
    ansible-doc --json "talvo.qz7.$module" >"$work/$module.json" 2>/dev/null
    # The examples as the tasks of a play, and the README's word for each
    # returned key.
    python3 - "$work/$module.json" "$module" "$work/$module-examples.yml" "$collection/README.md" <<'PY' || fail=1
import json, sys
doc = json.load(open(sys.argv[1]))['talvo.qz7.' + sys.argv[2]]
with open(sys.argv[3], 'w') as f:
    f.write('- hosts: localhost\n  gather_facts: false\n  tasks:\n')
    f.write(''.join('    ' + line + '\n' for line in doc['examples'].splitlines()))
readme = open(sys.argv[4]).read()
missing = [key for key in doc['return'] if '`%s`' % key not in readme]
if missing:
    sys.exit('doc-test.sh: the collection README does not name %s of %s' % (', '.join(missing), sys.argv[2]))
PY
    ansible-playbook -i "$here/inventory.yml" --syntax-check "$work/$module-examples.yml" >"$work/$module-syntax.txt" 2>&1 ||
        { echo "doc-test.sh: the EXAMPLES of $module:"; cat "$work/$module-syntax.txt"; fail=1; }
done

ansible-playbook -i "$here/inventory.yml" --syntax-check "$src/ansible/examples/update-headsets.yml" \
    >"$work/example-syntax.txt" 2>&1 || { echo "doc-test.sh: the example playbook:"; cat "$work/example-syntax.txt"; fail=1; }
if grep -n WARNING "$work"/*-syntax.txt; then echo "doc-test.sh: ansible-playbook warned"; fail=1; fi

home_untouched doc-test.sh || fail=1
[ "$fail" -eq 0 ] && echo "doc-test.sh: both modules documented, examples and playbook well formed"
exit "$fail"
