# Sourced by the VS Code tests after shipped.sh: npm_tools DIR installs the test tools of
# package-lock.json beside this file into DIR, once for the lock's contents, and puts them in PATH.
npm_tools() {
    local dir=$1 lock
    need node nodejs
    need npm npm
    lock=$(dirname "${BASH_SOURCE[0]}")/package-lock.json
    mkdir -p "$dir"
    if ! cmp -s "$lock" "$dir/package-lock.json" || [[ ! -d $dir/node_modules ]]; then
        cp "$(dirname "$lock")/package.json" "$lock" "$dir/"
        (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error </dev/null) ||
            die "npm ci of the test tools failed in $dir"
    fi
    PATH=$dir/node_modules/.bin:$PATH
    NODE_PATH=$dir/node_modules
    export NODE_PATH
}
