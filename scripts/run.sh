#!/usr/bin/env bash
# Installs the dependencies, builds Velmora, starts the local demo platform
# and runs the program against it. The platform stops when the program exits.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh

PORT=8080
DEMO_USER=demo
DEMO_PASSWORD=demo123
APP=build/app/Quorrel
PLATFORM_LOG=build/demo-platform.log
PLATFORM_OUT=$(mktemp)

if [ ! -x "$APP" ]; then
  echo "run.sh: $APP was not built" >&2
  exit 1
fi

platform_pid=""
cleanup() {
  if [ -n "$platform_pid" ] && kill -0 "$platform_pid" 2>/dev/null; then
    kill -TERM "$platform_pid" 2>/dev/null || true
    wait "$platform_pid" 2>/dev/null || true
  fi
  rm -f "$PLATFORM_OUT"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Two demo courses; the second one opens its player in a new window.
python3 tests/e2e/platform/platform_server.py \
  --port "$PORT" \
  --users "$DEMO_USER:$DEMO_PASSWORD" \
  --course "中小学课堂教学设计与实践:20" \
  --course "信息技术与学科教学融合:35:new-window" \
  --log "$PLATFORM_LOG" >"$PLATFORM_OUT" &
platform_pid=$!

# Wait for the platform's "listening" line (at most 15 s).
for _ in $(seq 150); do
  if grep -q '^listening on ' "$PLATFORM_OUT"; then
    break
  fi
  if ! kill -0 "$platform_pid" 2>/dev/null; then
    echo "run.sh: the demo platform did not start (is port $PORT in use?)" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^listening on ' "$PLATFORM_OUT"; then
  echo "run.sh: the demo platform did not report that it is listening" >&2
  exit 1
fi

echo "Demo platform: $(head -n 1 "$PLATFORM_OUT")   (log: $PLATFORM_LOG)"
echo
echo "In Velmora enter:"
echo "  用户名 (user name): $DEMO_USER"
echo "  密码   (password):  $DEMO_PASSWORD"
echo "then press 开始 (Start). One minute of study passes per second."
echo

# The web engine refuses to run as root with its sandbox on.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

status=0
if [ -n "${DISPLAY:-}" ]; then
  "$APP" || status=$?
else
  echo "No display: running the program under xvfb-run."
  # A virtual display has no GPU to offer the web engine.
  QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --disable-gpu" xvfb-run -a "$APP" || status=$?
fi
exit "$status"
