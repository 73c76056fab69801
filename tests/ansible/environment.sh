# Sourced by the collection's tests: Ansible confined to WORK ($work), the
# collection taken from the source tree ($src/ansible), nothing read from or
# written to the user's home, /etc/ansible or ~/.ansible. HOME itself points
# into WORK, so that a write there would be seen.
rm -rf "$work"
mkdir -p "$work/home" "$work/ansible/tmp" "$work/ansible/remote-tmp"
: > "$work/ansible.cfg"
export HOME="$work/home"
export ANSIBLE_CONFIG="$work/ansible.cfg"
export ANSIBLE_HOME="$work/ansible"
export ANSIBLE_LOCAL_TEMP="$work/ansible/tmp"
export ANSIBLE_REMOTE_TEMP="$work/ansible/remote-tmp"
export ANSIBLE_COLLECTIONS_PATH="$src/ansible"
export ANSIBLE_NOCOLOR=1
export ANSIBLE_RETRY_FILES_ENABLED=false
export ANSIBLE_STDOUT_CALLBACK=default
unset ANSIBLE_LOG_PATH ANSIBLE_LIBRARY ANSIBLE_MODULE_UTILS
# Nothing of Ansible's may land in the home folder.
home_untouched() {
    local left
    left=$(find "$HOME" -mindepth 1 | head -5)
    [ -z "$left" ] || { echo "$1: written to the home folder: $left"; return 1; }
}
