# Shared by the benchmark scripts that run other programs from Python environments; sourced.

# A virtual environment under the folder `$2` installed from the hash lock `$1`, made again when
# the lock changes; prints its interpreter.
bench_venv() {
    local lock=$1 dir
    dir=$2/venv-$(basename "$lock" .lock)-$(sha256sum "$lock" | cut -c1-12)
    if [[ ! -e $dir/installed ]]; then
        rm -rf "$dir"
        /usr/bin/python3 -m venv "$dir"
        "$dir/bin/python" -m pip install --quiet --require-hashes --only-binary :all: -r "$lock" >&2
        touch "$dir/installed"
    fi
    echo "$dir/bin/python"
}
