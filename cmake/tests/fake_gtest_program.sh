#!/bin/sh
# Stands in for a GoogleTest program of two test areas: its text listing, and with
# --gtest_output=json:<file> the JSON listing that names each case's source file.
for a in "$@"; do case "$a" in --gtest_output=json:*) out=${a#--gtest_output=json:};; esac; done
printf 'Running main()\nMoney.\n  adds\n  rounds\n  splits\nOnly.\n  one\n'
[ -n "$out" ] && cat > "$out" <<'J'
{
  "tests": 4,
  "name": "AllTests",
  "testsuites": [
    {
      "name": "Money",
      "tests": 3,
      "testsuite": [
        {
          "name": "adds",
          "file": "..\/..\/core\/tests\/util\/money_test.cpp",
          "line": 2
        },
        {
          "name": "rounds",
          "file": "..\/..\/core\/tests\/config\/money_test.cpp",
          "line": 3
        },
        {
          "name": "splits",
          "file": "..\/..\/core\/tests\/util\/sub\/x.cpp",
          "line": 3
        }
      ]
    },
    {
      "name": "Only",
      "tests": 1,
      "testsuite": [
        {
          "name": "one",
          "file": "\/src\/tests\/x\/core\/tests\/config\/a.cpp",
          "line": 3
        }
      ]
    }
  ]
}
J
exit 0
