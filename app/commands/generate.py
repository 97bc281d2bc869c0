#!/usr/bin/env python3
"""Generates the dispatcher's command table (C++) and the front end's bindings (TypeScript) from
commands.table, so that the back end and the page always agree on names, keys and modes.

With --handlers, it also finds the handlers in the group sources (app/src/commands/<group>.cpp,
one per group of the table) and writes handler_table.hpp: their declarations and the table that
registers each under its command. A handler is a function defined at the start of a line,

    Outcome <command_name>(CallContext& call)

in namespace corvanto::app::commands; any function defined at the start of a line and named as
a command is taken for that command's handler. A handler-shaped function named as no command, a handler of another
group's command, a second handler of a command, a source named for no group or a group without a
source stops the build here; so does a source that reads an argument by its position (ArgReader)
rather than through its command's argument record, `<Command>Args::of(call)`.

A command whose handler is one call with its arguments in the table's order has that call on the
line below its own, and the generator writes the handler (calls/<group>.inc, which the group's
source includes after what the calls name):

    => read QUERY       QUERY(conn, arguments...) on the device's own connection
    => read_on QUERY    the same with the first argument, an optional business date, made today's
                        by the venue's business clock when left out: QUERY(conn, date, rest...)
    => engine CALL      engine.CALL(arguments...) on the master's engine ("master-only" elsewhere)

A command given such a call and a handler in its source stops the build, as does a source that
does not include the calls of its group.

Each binding takes its command's arguments as one object keyed by the table's names, and
handler_table.hpp gives each command with arguments a record of them (`<Command>Args`) that its
handler reads by name, so that neither side depends on the arguments' order.

With --records, the bindings name the record types of web/src/generated/records.ts (written from
the records' descriptions by app/tools/record_types.cpp): a record the table names must be declared
there, or listed on a "pending" line of the table as not built yet, which gives it a branded type
that no value can be mistaken for.

Usage: generate.py TABLE [--cpp-dir DIR [--handlers SRC_DIR]] [--ts OUT.ts [--records RECORDS.ts]]
(DIR receives command_ids.hpp, command_table.inc and, with --handlers, handler_table.hpp)
"""
import argparse
import pathlib
import re
import sys

SCALARS = {
    "text": ("Text", "string"),
    "bool": ("Bool", "boolean"),
    "int32": ("Int32", "number"),
    "int64": ("Int64", "number"),
    "uint16": ("Uint16", "number"),
    "uint32": ("Uint32", "number"),
    "uint64": ("Uint64", "number"),
    "float64": ("Float64", "number"),
}
LISTS = {"[text]": ("TextList", "string[]"), "[pair]": ("PairList", "[string, string][]"),
         "[byte]": ("ByteList", "number[]")}
NAME = re.compile(r"[a-z][a-z0-9]*(_[a-z0-9]+)*")
KEY = re.compile(r"[a-z][A-Za-z0-9]*")
RECORD = re.compile(r"[A-Z][A-Za-z0-9]*")
# Marks on text arguments that the dispatcher acts on: @actor, the person a command acts as,
# checked against the window's sign-in; @proved, a person proved by the @proof beside them;
# @proof, a PIN proof.
MARKS = {"actor": "Actor", "proved": "Proved", "proof": "Proof"}
# A function defined at the start of a line of a group source: one named as a command is its
# handler, and one shaped like a handler must be named as a command.
DEFINITION = re.compile(r"^(?:static |inline )?[\w:<>]+ +(\w+) *\(", re.MULTILINE)
HANDLER_SHAPE = re.compile(r"^(?:static |inline )?(?:\w+::)*Outcome +(\w+) *\( *CallContext *&",
                           re.MULTILINE)


class TableError(Exception):
    pass


def camel(name):
    words = name.split("_")
    return words[0] + "".join(w[:1].upper() + w[1:] for w in words[1:])


# The handler written for a command from the call below its line: the body after reading its
# arguments (as `args`), with {target} and {arguments} filled in.
CALLS = {
    "read": "return with_device_conn(call.state, [&](SQLite::Database& conn) {{\n"
            "    return {target}(conn{arguments});\n  }});",
    "read_on": "return with_device_conn_on(call.state, {first}, [&](SQLite::Database& conn, "
               "const std::string& date) {{\n    return {target}(conn, date{rest});\n  }});",
    "engine": "return master_only(call.state, [&](engine::Engine& engine) {{\n"
              "    return engine.{target}({listed});\n  }});",
}
CALL_TARGET = re.compile(r"[a-z_][a-z0-9_]*(::[a-z_][a-z0-9_]*)*(\(\)\.[a-z_][a-z0-9_]*)?")


def parse(path):
    sets, commands, group = set(), [], None
    previous = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        where = f"{path.name}:{number}"
        if line.startswith("=>"):
            words = line[2:].split()
            if previous is None:
                raise TableError(f"{where}: a call (=>) follows the line of its command")
            if len(words) != 2 or words[0] not in CALLS or not CALL_TARGET.fullmatch(words[1]):
                raise TableError(f"{where}: a call is '=> {' | '.join(CALLS)} TARGET'")
            if words[0] == "read_on" and (not previous["args"] or previous["args"][0][1:] != ("text", True)):
                raise TableError(f"{where}: read_on takes the command's first argument, an optional "
                                 f"text, for the business date")
            previous["call"] = (words[0], words[1])
            previous = None
            continue
        previous = None
        if not line:
            continue
        words = line.split()
        if words[0] == "set":
            sets.update(words[1:])
            continue
        if words[0] == "pending":
            continue
        if words[0] == "group":
            if len(words) != 2:
                raise TableError(f"{where}: a group line names one group")
            group = words[1]
            continue
        if len(words) < 4 or group is None:
            raise TableError(f"{where}: expected name, mode, binding and answer inside a group")
        name, mode, binding, answer, *arguments = words
        if not NAME.fullmatch(name):
            raise TableError(f"{where}: '{name}' is not a snake_case name")
        if mode not in ("sync", "async", "outbound") or binding not in ("envelope", "raw"):
            raise TableError(f"{where}: mode is sync, async or outbound, binding envelope or raw")
        args, marks = [], {}
        for argument in arguments:
            key, _, kind = argument.partition(":")
            kind, _, mark = kind.partition("@")
            optional = kind.endswith("?")
            kind = kind.rstrip("?")
            if not KEY.fullmatch(key) or not kind:
                raise TableError(f"{where}: bad argument '{argument}'")
            if mark:
                if mark not in MARKS:
                    raise TableError(f"{where}: '{mark}' is no mark; marks are "
                                     f"{', '.join('@' + m for m in MARKS)}")
                if kind != "text":
                    raise TableError(f"{where}: only a text argument carries a mark")
                # A command may carry more than one proof (a PIN it sets beside a colleague's),
                # but acts as one person and proves at most one.
                if mark != "proof" and mark in marks.values():
                    raise TableError(f"{where}: @{mark} is given twice")
                marks[key] = mark
            args.append((key, kind, optional))
        if len({a[0] for a in args}) != len(args):
            raise TableError(f"{where}: a key is given twice")
        # A person named as proved is proved by the proof beside them.
        if "proved" in marks.values() and "proof" not in marks.values():
            raise TableError(f"{where}: @proved needs a @proof beside it")
        commands.append(dict(name=name, mode=mode, binding=binding, answer=answer, args=args,
                             marks=marks, group=group, call=None,
                             where=where))
        previous = commands[-1]
    names = [c["name"] for c in commands]
    if len(set(names)) != len(names):
        raise TableError("a command name is given twice")
    return sets, commands


def cpp_type(kind, sets, where):
    if kind in SCALARS:
        return SCALARS[kind][0], ""
    if kind in LISTS:
        return LISTS[kind][0], ""
    if kind.startswith("[") and kind.endswith("]") and RECORD.fullmatch(kind[1:-1]):
        return "RecordList", kind[1:-1]
    if RECORD.fullmatch(kind):
        return ("FixedSet" if kind in sets else "Record"), kind
    raise TableError(f"{where}: unknown argument type '{kind}'")


def write_cpp(sets, commands):
    out = ["// Generated from app/commands/commands.table by app/commands/generate.py: edit those.",
           "// Included once, by command_table.cpp.", ""]
    out.append("namespace generated {")
    out.append("inline constexpr ArgDecl kArgs[] = {")
    offsets, offset = [], 0
    for c in commands:
        offsets.append(offset)
        for key, kind, optional in c["args"]:
            tag, name = cpp_type(kind, sets, c["where"])
            mark = MARKS.get(c["marks"].get(key), "None")
            out.append(f'  {{"{key}", ArgType::{tag}, {"true" if optional else "false"}, "{name}", '
                       f'ArgMark::{mark}}},')
            offset += 1
    if offset == 0:
        out.append('  {"", ArgType::Text, false, "", ArgMark::None},')
    out.append("};")
    out.append("inline constexpr CommandEntry kCommands[] = {")
    for c, start in zip(commands, offsets):
        out.append(f'  {{"{c["name"]}", CommandId::{c["name"]}, '
                   f'Mode::{c["mode"].capitalize()}, '
                   f'Binding::{"Envelope" if c["binding"] == "envelope" else "Raw"}, '
                   f'"{c["group"]}", {start}, {len(c["args"])}}},')
    out.append("};")
    by_name = sorted(range(len(commands)), key=lambda i: commands[i]["name"].encode())
    out.append("// Positions in kCommands ordered by name byte for byte, for an exact binary search.")
    out.append("inline constexpr std::uint16_t kByName[] = {")
    for i in range(0, len(by_name), 16):
        out.append("  " + ", ".join(str(x) for x in by_name[i:i + 16]) + ",")
    out += ["};", "}  // namespace generated", ""]
    return "\n".join(out)


def write_ids(commands):
    out = ["// Generated from app/commands/commands.table by app/commands/generate.py: edit those.",
           "#pragma once", "#include <cstddef>", "#include <cstdint>", "",
           "namespace corvanto::app {", "",
           "// One per command, in table order; a handler is registered under its id, so a command",
           "// dropped from the table stops the build of its handler.",
           "enum class CommandId : std::uint16_t {"]
    out += [f"  {c['name']}," for c in commands]
    out += ["};", "", f"inline constexpr std::size_t kCommandCount = {len(commands)};", "",
            "}  // namespace corvanto::app", ""]
    return "\n".join(out)


def calls_include(group):
    return f'#include "calls/{group}.inc"'


def find_handlers(commands, source_dir):
    """The handlers of each group's source and of the table's calls, in table order, as (group,
    name) pairs."""
    group_of = {c["name"]: c["group"] for c in commands}
    called = {c["name"] for c in commands if c["call"]}
    groups = list(dict.fromkeys(c["group"] for c in commands))
    sources = {path.stem: path for path in source_dir.glob("*.cpp")}
    for stem, path in sorted(sources.items()):
        if stem not in groups:
            raise TableError(f"{path}: the table has no group '{stem}'; a source here holds the "
                             f"handlers of one group and is named for it")
    written = {}
    for group in groups:
        path = sources.get(group)
        if path is None:
            raise TableError(f"group {group} has no source {source_dir / (group + '.cpp')}")
        text = path.read_text(encoding="utf-8")

        def where(match):
            return f"{path}:{text.count(chr(10), 0, match.start()) + 1}"

        # A handler reads its arguments by name, through its command's record.
        for match in re.finditer(r"\bArgReader\b", text):
            raise TableError(f"{where(match)}: a handler reads its arguments through its "
                             f"command's record (<Command>Args::of(call)), not by position")
        for match in HANDLER_SHAPE.finditer(text):
            if match.group(1) not in group_of:
                raise TableError(f"{where(match)}: {match.group(1)} takes a call like a handler "
                                 f"but is no command of the table")
        for match in DEFINITION.finditer(text):
            name = match.group(1)
            if name not in group_of:
                continue
            if group_of[name] != group:
                raise TableError(f"{where(match)}: {name} is a command of group {group_of[name]}; "
                                 f"its handler belongs in {group_of[name]}.cpp")
            if name in written:
                raise TableError(f"{where(match)}: a second handler of {name} "
                                 f"(the first: {written[name]})")
            if name in called:
                raise TableError(f"{where(match)}: a second handler of {name} "
                                 f"(the first: the table's call)")
            written[name] = where(match)
        if any(c["call"] and c["group"] == group for c in commands) and calls_include(group) not in text:
            raise TableError(f"{path}: the table gives handlers of group {group} as calls; its "
                             f"source includes them ({calls_include(group)})")
    return [(c["group"], c["name"]) for c in commands if c["name"] in written or c["name"] in called]


def write_calls(commands, group):
    """The handlers the table gives group `group` as calls."""
    out = ["// Generated from app/commands/commands.table by app/commands/generate.py: edit those.",
           f"// The handlers of group {group} that are one call each; included once, by its source,",
           "// after what the calls name.", "", "namespace corvanto::app::commands {", ""]
    for c in commands:
        if c["group"] != group or not c["call"]:
            continue
        kind, target = c["call"]
        names = [f"args.{snake(key)}" for key, _, _ in c["args"]]
        body = CALLS[kind].format(target=target, arguments="".join(", " + n for n in names),
                                  first=names[0] if names else "",
                                  rest="".join(", " + n for n in names[1:]), listed=", ".join(names))
        out.append(f"Outcome {c['name']}(CallContext& call) {{")
        if names:
            out.append(f"  const auto args = {pascal(c['name'])}Args::of(call);")
        out += ["  " + body, "}", ""]
    out += ["}  // namespace corvanto::app::commands", ""]
    return "\n".join(out)


def snake(key):
    return re.sub(r"[A-Z]", lambda m: "_" + m.group(0).lower(), key)


def pascal(name):
    return "".join(w[:1].upper() + w[1:] for w in name.split("_"))


# The C++ form of an argument as its handler reads it, and the reader that takes it from Args: a
# text by reference to the checked value, a scalar by value, anything else as its checked JSON.
CPP_MEMBERS = {
    "text": ("const std::string&", "text"),
    "bool": ("bool", "boolean"),
    "int32": ("std::int32_t", "number<std::int32_t>"),
    "int64": ("std::int64_t", "number<std::int64_t>"),
    "uint16": ("std::uint16_t", "number<std::uint16_t>"),
    "uint32": ("std::uint32_t", "number<std::uint32_t>"),
    "uint64": ("std::uint64_t", "number<std::uint64_t>"),
    "float64": ("double", "number<double>"),
}


# Fixed sets read as records (a variant's name, or the object naming it): the dispatcher checks
# them with the record reader, so their member reaches the handler as the value given.
RECORD_SETS = {"KioskPower"}


def cpp_member(kind, optional, sets):
    if kind in sets and kind not in RECORD_SETS:  # a fixed set's member is given by its name
        kind = "text"
    if kind in CPP_MEMBERS:
        t, reader = CPP_MEMBERS[kind]
        if optional:
            t = "std::optional<std::string>" if kind == "text" else f"std::optional<{t}>"
            reader = "optional_text" if kind == "text" else f"optional<{t[14:-1]}>"
        return t, reader
    return "const Json&", "value"


def write_arg_records(commands, sets):
    """One record per command with arguments, read from Args by the table's names."""
    out = ["// Each command's arguments by the table's names: a handler reads its own record,",
           "// `<Command>Args::of(call)`, and never an argument by its position.", ""]
    for c in commands:
        if not c["args"]:
            continue
        struct = f"{pascal(c['name'])}Args"
        out.append(f"struct {struct} {{")
        readers = []
        for i, (key, kind, optional) in enumerate(c["args"]):
            t, reader = cpp_member(kind, optional, sets)
            out.append(f"  {t} {snake(key)};")
            readers.append(f"ArgReader::{reader}(call.args, {i})")
        out.append(f"  static {struct} of(const CallContext& call) {{")
        out.append(f"    assert(call.entry.id == CommandId::{c['name']});")
        out.append(f"    return {{{', '.join(readers)}}};")
        out += ["  }", "};", ""]
    return out


def write_handlers(handlers, commands=(), sets=()):
    out = ["// Generated from app/commands/commands.table and the handlers found in",
           "// app/src/commands/ by app/commands/generate.py: edit those.",
           "#pragma once", "#include <array>", "#include <cassert>", "#include <cstdint>",
           "#include <optional>", "#include <string>", "", '#include "dispatcher.hpp"', "",
           "namespace corvanto::app::commands {", ""]
    out += write_arg_records(commands, sets)
    for group in dict.fromkeys(g for g, _ in handlers):
        out.append(f"// {group}.cpp")
        out += [f"Outcome {name}(CallContext& call);" for g, name in handlers if g == group]
        out.append("")
    out += ["struct Registration {", "  CommandId id;", "  Outcome (*handler)(CallContext&);",
            "};", "",
            "// Each handler under its command, in table order.",
            f"inline constexpr std::array<Registration, {len(handlers)}> kRegistrations{{{{"]
    out += [f"    {{CommandId::{name}, {name}}}," for _, name in handlers]
    out += ["}};", "", "}  // namespace corvanto::app::commands", ""]
    return "\n".join(out)


def pending_records(path):
    names = set()
    for line in path.read_text(encoding="utf-8").splitlines():
        words = line.split("#", 1)[0].split()
        if words and words[0] == "pending":
            names.update(words[1:])
    return names


def declared_records(path):
    return set(re.findall(r"^export type (\w+) =", path.read_text(encoding="utf-8"), re.MULTILINE))


class RecordNames:
    """Which record names the bindings may use, and which they did."""

    def __init__(self, described=None, pending=()):
        self.described, self.pending, self.used = described, set(pending), set()

    def name(self, kind, where, argument=False):
        if self.described is None:
            return "unknown"
        if kind == "JSON":
            return "unknown"
        if argument and f"{kind}Input" in self.described:
            self.used.add(f"{kind}Input")
            return f"{kind}Input"
        if kind in self.described or kind in self.pending:
            self.used.add(kind)
            return kind
        raise TableError(f"{where}: record {kind} has no description and is not listed as pending")


def ts_type(kind, sets, records=None, where="", argument=False):
    records = records or RecordNames()
    if kind in SCALARS:
        return SCALARS[kind][1]
    if kind in LISTS:
        return LISTS[kind][1]
    if kind == "null":
        return "null"
    if kind == "number":
        return "number"
    if kind.startswith("[") and kind.endswith("]"):
        inner = kind[1:-1]
        if inner == "number":
            return "number[]"
        if inner == "pair_text_number":
            return "[string, number][]"
        t = ts_type(inner, sets, records, where, argument)
        return f"({t})[]" if " " in t else f"{t}[]"
    if kind in sets:
        if records.described is not None and kind in records.described:
            records.used.add(kind)
            return kind
        return "string"
    if RECORD.fullmatch(kind):
        return records.name(kind, where, argument)
    return "unknown"


def write_ts(sets, commands, records=None):
    records = records or RecordNames()
    typed = records.described is not None
    lines = []
    for c in commands:
        # One object of named members, never a list of positions: two arguments of one type
        # cannot trade places at a call site, and a key the table renames breaks every caller.
        members = []
        for key, kind, optional in c["args"]:
            t = ts_type(kind, sets, records, c["where"], argument=True)
            members.append(f"{key}?: {t} | null" if optional else f"{key}: {t}")
        answer = c["answer"]
        optional_answer = answer.endswith("?")
        t = ts_type(answer.rstrip("?"), sets, records, c["where"])
        if optional_answer and t != "unknown":
            t += " | null"
        keys = ", ".join(k for k, _, _ in c["args"])
        call = f"invoke<{t}>('{c['name']}', {{{' ' + keys + ' ' if keys else ''}}})"
        body = call if c["binding"] == "raw" else f"envelope({call})"
        params = f"{{ {keys} }}: {{ {'; '.join(members)} }}" if keys else ""
        lines.append(f"  {camel(c['name'])}: ({params}) => {body},")
    imported = sorted((records.used - records.pending) | ({"CommandFailure"} if typed else set()))
    out = ["// Generated from app/commands/commands.table by app/commands/generate.py: edit those.",
           "import { invoke } from '../ipc';"]
    if imported:
        out.append(f"import type {{ {', '.join(imported)} }} from './records';")
    out.append("")
    pending = sorted(records.used & records.pending)
    if pending:
        out.append("// Records not described yet: no value of another type passes for one of these.")
    for name in pending:
        out.append(f"export type {name} = {{ readonly __notBuilt: '{name}' }};")
    if pending:
        out.append("")
    out += ["/** The failure a call can meet: a command's failure record, or the shell's own text. */",
           "export type CommandError = CommandFailure | string;" if typed else "export type CommandError = unknown;",
           "export type Envelope<T> = { status: 'ok'; data: T } | { status: 'error'; error: CommandError };",
           "",
           "/** A script error is never wrapped; every other rejection becomes the error envelope. */",
           "export async function envelope<T>(call: Promise<T>): Promise<Envelope<T>> {",
           "  try {",
           "    return { status: 'ok', data: await call };",
           "  } catch (error) {",
           "    if (error instanceof Error) throw error;",
           "    // The dispatcher and the shell reject with a failure record or a text, nothing else.",
           "    return { status: 'error', error: error as CommandError };",
           "  }",
           "}",
           "",
           "export const commands = {"]
    out += lines
    out += ["};", "", "export type Commands = typeof commands;", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    path = pathlib.Path(path)
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("table")
    parser.add_argument("--cpp-dir")
    parser.add_argument("--handlers")
    parser.add_argument("--ts")
    parser.add_argument("--records")
    args = parser.parse_args()
    if args.handlers and not args.cpp_dir:
        parser.error("--handlers needs --cpp-dir")
    try:
        sets, commands = parse(pathlib.Path(args.table))
        if args.cpp_dir:
            write_if_changed(pathlib.Path(args.cpp_dir) / "command_ids.hpp", write_ids(commands))
            write_if_changed(pathlib.Path(args.cpp_dir) / "command_table.inc",
                             write_cpp(sets, commands))
        if args.handlers:
            handlers = find_handlers(commands, pathlib.Path(args.handlers))
            write_if_changed(pathlib.Path(args.cpp_dir) / "handler_table.hpp",
                             write_handlers(handlers, commands, sets))
            for group in dict.fromkeys(c["group"] for c in commands):
                write_if_changed(pathlib.Path(args.cpp_dir) / "calls" / f"{group}.inc",
                                 write_calls(commands, group))
        if args.ts:
            records = RecordNames()
            if args.records:
                records = RecordNames(declared_records(pathlib.Path(args.records)),
                                      pending_records(pathlib.Path(args.table)))
            write_if_changed(args.ts, write_ts(sets, commands, records))
    except TableError as e:
        print(f"generate.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
