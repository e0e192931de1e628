# Shared by the build and test scripts: set up the machine, then configure.
set -euo pipefail

projectRoot=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

bash "$projectRoot/scripts/setup.sh" ${setupOptions[@]+"${setupOptions[@]}"}

# configure BUILD_DIR [CMAKE_ARGS...]
configure()
{
    local dir="$1"
    shift
    local generator=()
    if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    cmake -S "$projectRoot" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
}

# The sanitizer builds: clang, optimised lightly (they compile much faster so, and still run well).
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
       "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG")

# configureAddressSanitizer BUILD_DIR: AddressSanitizer and UndefinedBehaviorSanitizer, with the
# fuzz targets
configureAddressSanitizer()
{
    configure "$1" "${clang[@]}" -DVYX_SANITIZERS=address -DVYX_DEVELOPER_CHECKS=ON -DBUILD_TESTING=ON
}

# bundlePath BUILD_DIR
bundlePath()
{
    cat "$1/bundle-path.txt"
}

# The factory programs, in their order.
factoryPrograms=("Gentle" "Choppy" "Auto-Pan" "Slow" "Wide Pan")

# programFileName PROGRAM: the name the files made from a program take ("Wide Pan": wide-pan).
programFileName()
{
    echo "$1" | tr 'A-Z ' 'a-z-'
}

# plotPrograms HOST BUNDLE DIR: each factory program's left and right gains over 2 s, drawn by
# `vyx-host plot` into DIR/NAME.png.
plotPrograms()
{
    local host="$1" bundle="$2" dir="$3" program picture title
    mkdir -p "$dir"
    for program in "${factoryPrograms[@]}"; do
        picture="$dir/$(programFileName "$program").png"
        title=$("$host" plot "$bundle" "$picture" --program "$program" | sed -n 's/^plot: //p')
        printf '%-10s %s\n           %s\n' "$program" "$picture" "$title"
    done
}
