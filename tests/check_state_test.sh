#!/usr/bin/env bash
# The check of process-wide state, over static libraries built here from made-up sources: it
# names each writable variable (global, zero-filled, file-local, function-local, thread-local,
# inline) with its library and object and fails; it leaves constant tables, string literals,
# virtual tables and the allowed variables unnamed as state and passes when only those remain;
# it matches an allowed name exactly and in its own object only; and it fails when its allow
# list holds more than three entries.
#
#   check_state_test.sh CXX AR   (the compiler and archiver of the build)
set -uo pipefail
export LC_ALL=C
cxx=$1
ar=$2
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../scripts/check-state.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/writable.cpp" <<'EOF'
int g_count = 3;
int g_zeros[64];
namespace {
int g_fileLocal;
}
static long s_total = 5;
int& Counter() { static int counter; return counter; }
int Seed() { return 7; }
int& First() { static int first = Seed(); return first; }  // with a guard variable
thread_local int t_perThread;
inline int g_inline = 4;
inline int& InlineCounter() { static int calls; return calls; }
int g_carriedImage;  // an allowed name in another object
int Use() { return g_fileLocal + int(s_total) + t_perThread + g_inline + InlineCounter(); }
EOF
cat >"$work/constant.cpp" <<'EOF'
#include <stdexcept>
const int kTable[] = {1, 2, 3};
const char* const kWords[] = {"one", "two"};
constexpr char kText[] = "text";
const char* Literal() { return "a string literal"; }
const char* Text(int which) { return which < 0 ? kText : kWords[kTable[which % 3] % 2]; }
struct Shape {
  virtual ~Shape();
  virtual int Sides() const { return 0; }
};
Shape::~Shape() = default;
int Throw() { throw std::runtime_error("thrown"); }
EOF
cat >"$work/firmware_images.cpp" <<'EOF'
struct CarriedImage {
  const unsigned char* bytes;
  long size;
};
CarriedImage g_carriedImage;
EOF
cat >"$work/http_connection.cpp" <<'EOF'
namespace {
int g_openConnections;
}
int OpenConnectionCount() { return g_openConnections; }
EOF
# Names that only hold an allowed one, in an object of the allowed one's name.
mkdir "$work/near"
cat >"$work/near/firmware_images.cpp" <<'EOF'
int g_carriedImageCopy;
namespace copy {
int g_carriedImage;
}
EOF
for source in writable constant firmware_images http_connection near/firmware_images; do
  # Position-independent code puts the table of const pointers where nm shows it as d.
  "$cxx" -std=c++20 -fPIC -c "$work/$source.cpp" -o "$work/$source.cpp.o" || exit 1
done
"$ar" qc "$work/libwritable.a" "$work/writable.cpp.o" "$work/near/firmware_images.cpp.o" || exit 1
"$ar" qc "$work/libquiet.a" "$work/constant.cpp.o" "$work/firmware_images.cpp.o" \
  "$work/http_connection.cpp.o" || exit 1

failed=0
# expect WANTED STATUS OUTPUT LINE...: the check that ended with STATUS, saying OUTPUT, should
# have ended with WANTED, saying exactly the LINEs.
expect() {
  local wanted=$1 status=$2 output=$3
  shift 3
  if [ "$status" -ne "$wanted" ]; then
    echo "FAILED: the check ended with $status, not $wanted"
    failed=1
  fi
  if ! diff <(printf '%s\n' "$@") <(printf '%s\n' "$output"); then
    echo "FAILED: the check said other lines than those above (< expected, > said)"
    failed=1
  fi
}

echo "== a library with state and one without"
output=$("$check" "$work/libwritable.a" "$work/libquiet.a")
status=$?
printf '%s\n' "$output"
carried="the image the program carries: loaded once at start, read-only after"
connections="counts an OS resource of the whole process, its open HTTP connections, for the tests that check that every path closed its connection"
expect 1 "$status" "$output" \
  "libwritable.a(firmware_images.cpp.o) holds copy::g_carriedImage" \
  "libwritable.a(firmware_images.cpp.o) holds g_carriedImageCopy" \
  "libwritable.a(writable.cpp.o) holds (anonymous namespace)::g_fileLocal" \
  "libwritable.a(writable.cpp.o) holds Counter()::counter" \
  "libwritable.a(writable.cpp.o) holds First()::first" \
  "libwritable.a(writable.cpp.o) holds InlineCounter()::calls" \
  "libwritable.a(writable.cpp.o) holds g_carriedImage" \
  "libwritable.a(writable.cpp.o) holds g_count" \
  "libwritable.a(writable.cpp.o) holds g_inline" \
  "libwritable.a(writable.cpp.o) holds g_zeros" \
  "libwritable.a(writable.cpp.o) holds s_total" \
  "libwritable.a(writable.cpp.o) holds t_perThread" \
  "libquiet.a(firmware_images.cpp.o) holds g_carriedImage, allowed: $carried" \
  "libquiet.a(http_connection.cpp.o) holds (anonymous namespace)::g_openConnections, allowed: $connections" \
  "12 writable process-wide variable(s) that the allow list does not name"

echo "== only the allowed variables"
output=$("$check" "$work/libquiet.a")
status=$?
printf '%s\n' "$output"
expect 0 "$status" "$output" \
  "libquiet.a(firmware_images.cpp.o) holds g_carriedImage, allowed: $carried" \
  "libquiet.a(http_connection.cpp.o) holds (anonymous namespace)::g_openConnections, allowed: $connections" \
  "the libraries hold no writable process-wide data but the 2 allowed"

echo "== an allow list of four"
mkdir "$work/scripts"
sed -e '/^allowed=($/a\
  "constant|kTable|a third"\
  "constant|kWords|a fourth"' "$check" >"$work/scripts/check-state.sh"
chmod +x "$work/scripts/check-state.sh"
output=$("$work/scripts/check-state.sh" "$work/libquiet.a")
status=$?
printf '%s\n' "$output"
expect 1 "$status" "$output" "the allow list names 4 variables: at most 3 may be allowed"

exit "$failed"
