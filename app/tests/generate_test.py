#!/usr/bin/env python3
"""The generator's reading of the group sources: which functions become handlers, which
mismatches between the sources and the table stop the build, with a message that says where, and
the argument record each handler reads its arguments from by name.

Usage: generate_test.py GENERATOR
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

GENERATOR = None

TABLE = """\
group shell
host_platform  sync raw text
os_notify      sync raw bool  key:text orderId:text? attention:bool limit:int32? rows:[text]
group backup
database_stats sync envelope DatabaseStats
"""

HELPER = """\
namespace {
Outcome refused() { return Json(nullptr); }
std::string label(CallContext& call) { return std::string(call.window); }
}  // namespace
"""


def source(*bodies):
    return "namespace corvanto::app::commands {\n" + "".join(bodies) + "}\n"


def handler(name):
    return f"Outcome {name}(CallContext& call) {{\n  return Json(true);\n}}\n"


class GroupSources(unittest.TestCase):
    def generate(self, sources):
        """The generator's exit code, its error text and the handler table it wrote."""
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch)
            (root / "commands.table").write_text(TABLE)
            (root / "src").mkdir()
            for name, text in sources.items():
                (root / "src" / name).write_text(text)
            run = subprocess.run(
                [sys.executable, GENERATOR, root / "commands.table", "--cpp-dir", root / "out",
                 "--handlers", root / "src"], capture_output=True, text=True)
            table = root / "out" / "handler_table.hpp"
            return run.returncode, run.stderr, table.read_text() if table.exists() else ""

    def test_registers_each_handler_under_its_command_and_only_those(self):
        # A function named as a command is taken for its handler however it is written, so that
        # a wrong signature fails to compile against the declaration instead of going unnoticed.
        code, error, table = self.generate({
            "shell.cpp": source(HELPER, handler("os_notify"), "\n",
                                "static Outcome host_platform(CallContext& call) {}\n"),
            "backup.cpp": source(),
        })
        self.assertEqual(code, 0, error)
        self.assertIn("Outcome host_platform(CallContext& call);", table)
        self.assertIn("{CommandId::host_platform, host_platform},", table)
        self.assertIn("{CommandId::os_notify, os_notify},", table)
        self.assertIn("std::array<Registration, 2>", table)
        self.assertNotIn("database_stats", table)
        self.assertNotIn("refused", table)
        self.assertNotIn("label", table)

    def test_a_mismatch_with_the_table_stops_the_build_and_says_where(self):
        cases = [
            ("a handler of no command",
             {"shell.cpp": source(handler("host_platfrom")), "backup.cpp": source()},
             "shell.cpp:2: host_platfrom takes a call like a handler but is no command"),
            ("a handler in another group's source",
             {"shell.cpp": source(), "backup.cpp": source(handler("os_notify"))},
             "backup.cpp:2: os_notify is a command of group shell; its handler belongs in shell.cpp"),
            ("a command named twice",
             {"shell.cpp": source(handler("os_notify"), handler("os_notify")),
              "backup.cpp": source()},
             "shell.cpp:5: a second handler of os_notify"),
            ("a source named for no group",
             {"shell.cpp": source(), "backup.cpp": source(), "orders.cpp": source()},
             "orders.cpp: the table has no group 'orders'"),
            ("a group without its source",
             {"shell.cpp": source(handler("os_notify"))},
             "group backup has no source"),
            ("an argument read by its position",
             {"shell.cpp": source("Outcome os_notify(CallContext& call) {\n",
                                  "  return Json(ArgReader::text(call.args, 0));\n}\n"),
              "backup.cpp": source()},
             "shell.cpp:3: a handler reads its arguments through its command's record"),
        ]
        for what, sources, message in cases:
            with self.subTest(what):
                code, error, table = self.generate(sources)
                self.assertEqual(code, 1)
                self.assertIn(message, error)
                self.assertEqual(table, "")


    def test_each_command_with_arguments_has_a_record_of_them_by_name(self):
        code, error, table = self.generate({"shell.cpp": source(), "backup.cpp": source()})
        self.assertEqual(code, 0, error)
        record = table[table.index("struct OsNotifyArgs {"):table.index("\n};", table.index("struct OsNotifyArgs"))]
        self.assertEqual(record.splitlines()[1:6], [
            "  const std::string& key;",
            "  std::optional<std::string> order_id;",
            "  bool attention;",
            "  std::optional<std::int32_t> limit;",
            "  const Json& rows;",
        ])
        # Each member is read from the position the table gives its key, and only for its command.
        self.assertIn("assert(call.entry.id == CommandId::os_notify);", record)
        self.assertIn("return {ArgReader::text(call.args, 0), ArgReader::optional_text(call.args, 1), "
                      "ArgReader::boolean(call.args, 2), ArgReader::optional<std::int32_t>(call.args, 3), "
                      "ArgReader::value(call.args, 4)};", record)
        # A command without arguments has no record.
        self.assertNotIn("HostPlatformArgs", table)
        self.assertNotIn("DatabaseStatsArgs", table)


CALLS_TABLE = """\
group backoffice
report_hourly  sync envelope [ReportHourRow]  businessDate:text? station:text
  => read_on queries::report_hourly
b2b_set_buyer  sync envelope null  id:text tin:text name:text
  => engine b2b().set_buyer
get_staff      sync envelope [StaffView]
staff_count    sync envelope number
  => read queries::staff_count
"""
CALLS_INCLUDE = '#include "calls/backoffice.inc"\n'


class TableCalls(unittest.TestCase):
    def generate(self, table, source_text):
        """The generator's exit code, its error text, and the handler table and the group's calls
        it wrote."""
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch)
            (root / "commands.table").write_text(table)
            (root / "src").mkdir()
            (root / "src" / "backoffice.cpp").write_text(source_text)
            run = subprocess.run(
                [sys.executable, GENERATOR, root / "commands.table", "--cpp-dir", root / "out",
                 "--handlers", root / "src"], capture_output=True, text=True)
            written = [root / "out" / "handler_table.hpp", root / "out" / "calls" / "backoffice.inc"]
            return (run.returncode, run.stderr, *(p.read_text() if p.exists() else "" for p in written))

    def test_a_call_becomes_its_commands_handler_with_the_arguments_in_table_order(self):
        code, error, table, calls = self.generate(CALLS_TABLE, source(handler("get_staff")) + CALLS_INCLUDE)
        self.assertEqual(code, 0, error)
        self.assertIn("Outcome report_hourly(CallContext& call) {\n"
                      "  const auto args = ReportHourlyArgs::of(call);\n"
                      "  return with_device_conn_on(call.state, args.business_date, [&](SQLite::Database& conn, "
                      "const std::string& date) {\n    return queries::report_hourly(conn, date, args.station);\n",
                      calls)
        self.assertIn("    return engine.b2b().set_buyer(args.id, args.tin, args.name);\n", calls)
        self.assertIn("Outcome staff_count(CallContext& call) {\n"
                      "  return with_device_conn(call.state, [&](SQLite::Database& conn) {\n"
                      "    return queries::staff_count(conn);\n", calls)
        self.assertNotIn("get_staff", calls)
        # Registered in table order beside the source's own handler, each declared once.
        self.assertIn("    {CommandId::report_hourly, report_hourly},\n    {CommandId::b2b_set_buyer, b2b_set_buyer},\n"
                      "    {CommandId::get_staff, get_staff},\n    {CommandId::staff_count, staff_count},\n", table)
        self.assertEqual(table.count("Outcome b2b_set_buyer(CallContext& call);"), 1)

    def test_a_call_out_of_place_stops_the_build(self):
        with_source = source() + CALLS_INCLUDE
        cases = [
            ("a call after no command", "group backoffice\n  => read queries::x\n", with_source,
             "commands.table:2: a call (=>) follows the line of its command"),
            ("a call of no kind", "group backoffice\nx sync envelope null\n  => write queries::x\n",
             with_source, "commands.table:3: a call is '=> read | read_on | engine TARGET'"),
            ("a business date that is not an optional text",
             "group backoffice\nx sync envelope null day:text\n  => read_on queries::x\n", with_source,
             "commands.table:3: read_on takes the command's first argument, an optional text"),
            ("a handler beside the table's call", CALLS_TABLE, source(handler("b2b_set_buyer")) + CALLS_INCLUDE,
             "backoffice.cpp:2: a second handler of b2b_set_buyer (the first: the table's call)"),
            ("a source without its group's calls", CALLS_TABLE, source(),
             'backoffice.cpp: the table gives handlers of group backoffice as calls; its source includes '
             'them (#include "calls/backoffice.inc")'),
        ]
        for what, table_text, source_text, message in cases:
            with self.subTest(what):
                code, error, table, calls = self.generate(table_text, source_text)
                self.assertEqual(code, 1)
                self.assertIn(message, error)
                self.assertEqual(table, "")


class ArgumentMarks(unittest.TestCase):
    def generate(self, line):
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch)
            (root / "commands.table").write_text("group staff\n" + line + "\n")
            run = subprocess.run(
                [sys.executable, GENERATOR, root / "commands.table", "--cpp-dir", root / "out"],
                capture_output=True, text=True)
            table = root / "out" / "command_table.inc"
            return run.returncode, run.stderr, table.read_text() if table.exists() else ""

    def test_marks_reach_the_argument_declarations(self):
        code, error, table = self.generate(
            "clear_pin sync envelope null id:text actorStaffId:text?@actor staffId:text@proved "
            "pinProof:text@proof")
        self.assertEqual(code, 0, error)
        self.assertIn('{"id", ArgType::Text, false, "", ArgMark::None},', table)
        self.assertIn('{"actorStaffId", ArgType::Text, true, "", ArgMark::Actor},', table)
        self.assertIn('{"staffId", ArgType::Text, false, "", ArgMark::Proved},', table)
        self.assertIn('{"pinProof", ArgType::Text, false, "", ArgMark::Proof},', table)

    def test_a_mark_out_of_place_stops_the_build(self):
        cases = [
            ("a person proved by nothing", "x sync envelope null staffId:text@proved",
             "@proved needs a @proof beside it"),
            ("an unknown mark", "x sync envelope null staffId:text@owner", "'owner' is no mark"),
            ("a mark on a number", "x sync envelope null n:int64@actor", "only a text argument carries a mark"),
            ("two actors", "x sync envelope null a:text@actor b:text@actor", "@actor is given twice"),
        ]
        for what, line, message in cases:
            with self.subTest(what):
                code, error, table = self.generate(line)
                self.assertEqual(code, 1)
                self.assertIn(message, error)


if __name__ == "__main__":
    GENERATOR = sys.argv.pop(1)
    unittest.main()
