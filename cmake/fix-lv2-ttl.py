#!/usr/bin/env python3
"""Completes the LV2 description JUCE 7.0.5 writes into a bundle (dsp.ttl, manifest.ttl).

JUCE's helper puts a choice's scale points at normalised values (Stereo "L / R" at 0.5 of a
0-2 range, so a host's generic UI picks the wrong mode), writes whole numbers as integer
literals where LV2 wants floats, and gives no units, no logarithmic ranges, no licence, no
plug-in class and no sidechain marking, without which a DAW leaves the sidechain unwired.
It also lists the single unnamed program as a preset with an empty name, gives the maintainer
an empty mailbox (which hosts resolve to the description file's own path and show as the
author), and names the sidechain ports "Audio In 3" and "Audio In 4".

With --parameter-ports (when the binary's own entry points stand around JUCE's) it also lists
each parameter as a control input port after the wrapper's own ports, in JUCE's order of the
parameters, with the property's name, range, default, unit and scale points, for the hosts
whose generic interfaces read ports only. The ports are marked pprop:notOnGUI, so that a host
which shows the properties (Ardour) does not show each parameter twice, and the latency mode's
pprop:notAutomatic, as the parameter is not automatable.

Usage: fix-lv2-ttl.py BUNDLE_DIR PARAMETERS [--parameter-ports]. PARAMETERS holds a line for
each parameter, as the build prints it from the parameter table: "ID<TAB>LV2 unit or -<TAB>log
or linear<TAB>port symbol<TAB>automatable or fixed". Run right after JUCE's helper has written
the files; stops with a one-line message if they are not what that helper writes.
"""
import re
import sys
from pathlib import Path

PLUGIN_CLASS = "lv2:DynamicsPlugin"
LICENSE = "<https://spdx.org/licenses/GPL-3.0-or-later>"
# JUCE names port groups after bus positions: the second input bus is the sidechain.
SIDECHAIN_GROUP, MAIN_INPUT_GROUP = "plug:input_group_2", "plug:input_group_1"


class NotJuceOutput(Exception):
    pass


class Parameters:
    """What the table's lines say beyond JUCE's description, by parameter ID."""

    def __init__(self, path):
        self.units, self.logarithmic, self.port_symbols, self.fixed = {}, set(), {}, set()
        for line in Path(path).read_text().splitlines():
            ident, unit, scale, port_symbol, automation = line.split("\t")
            if unit != "-":
                self.units[ident] = unit
            if scale == "log":
                self.logarithmic.add(ident)
            self.port_symbols[ident] = port_symbol
            if automation == "fixed":
                self.fixed.add(ident)
        if not self.port_symbols:
            raise ValueError(f"{path}: no parameters")


def replace_once(text, old, new):
    if text.count(old) != 1:
        raise NotJuceOutput(f"expected one {old.strip()!r}")
    return text.replace(old, new)


def fix_parameter(block, units, logarithmic):
    symbol = re.match(r"plug:(\w+)\n", block).group(1)
    label_line = re.search(r"\trdfs:label \"[^\"]*\" ;\n", block).group(0)
    extra = ""
    if symbol in units:
        extra += f"\tunits:unit units:{units.pop(symbol)} ;\n"
    if symbol in logarithmic:
        logarithmic.discard(symbol)
        extra += "\tlv2:portProperty pprop:logarithmic ;\n"
    block = block.replace(label_line, label_line + extra, 1)

    # A choice's scale points go at its real values: the minimum, the minimum + 1, ...
    if "lv2:enumeration" in block and "lv2:toggled" not in block:
        minimum = int(float(re.search(r"lv2:minimum (\S+)", block).group(1)))
        maximum = int(float(re.search(r"lv2:maximum (\S+)", block).group(1)))
        values = iter(range(minimum, maximum + 1))
        block, count = re.subn(r"rdf:value \S+ ;", lambda _: f"rdf:value {next(values)} ;", block)
        if count != maximum - minimum + 1:
            raise NotJuceOutput(f"{symbol}: {count} scale points for {minimum}..{maximum}")
    return block


def parameter_ports(text, parameters):
    """The parameters' control ports, from their (completed) property blocks, in their order."""
    first = max(int(index) for index in re.findall(r"\tlv2:index (\d+) ;", text)) + 1
    ports = []
    for block in text.split("\n\n"):
        found = re.match(r"plug:(\w+)\n\ta lv2:Parameter ;\n(.*) \.$", block, re.S)
        if not found:
            continue
        ident, body = found.groups()
        if ident not in parameters.port_symbols:
            raise NotJuceOutput(f"parameter {ident} is not in the table")
        properties = "lv2:connectionOptional , pprop:notOnGUI" + (" , pprop:notAutomatic" if ident in parameters.fixed else "")
        lines = [f"a lv2:InputPort , lv2:ControlPort ;",
                 f"lv2:index {first + len(ports)} ;",
                 f"lv2:symbol \"{parameters.port_symbols[ident]}\" ;"]
        for line in body.rstrip(" ;\t").split("\n"):
            line = line[1:] if line.startswith("\t") else line
            if line.startswith("rdfs:range "):
                continue
            lines.append(re.sub(r"^rdfs:label ", "lv2:name ", line))
        lines[-1] = lines[-1].rstrip(" \t;") + " ;"
        lines.append(f"lv2:portProperty {properties} ;")
        ports.append("".join(f"\t\t{line}\n" for line in lines))
    if len(ports) != len(parameters.port_symbols):
        raise NotJuceOutput(f"{len(ports)} parameter blocks for {len(parameters.port_symbols)} parameters")
    return ports


def fix_dsp(text, parameters, with_ports=False):
    units, logarithmic = dict(parameters.units), set(parameters.logarithmic)
    blocks = text.split("\n\n")
    blocks = [fix_parameter(b, units, logarithmic) if re.match(r"plug:\w+\n\ta lv2:Parameter ;", b) else b
              for b in blocks]
    if units or logarithmic:
        raise NotJuceOutput(f"no parameters {sorted(set(units) | logarithmic)}")
    text = "\n\n".join(blocks)

    text = replace_once(text, "\ta lv2:Plugin ;\n", f"\ta lv2:Plugin , {PLUGIN_CLASS} ;\n")
    text = replace_once(text, "\tdoap:name \"", f"\tdoap:license {LICENSE} ;\n\tdoap:name \"")
    text = replace_once(text, f"{SIDECHAIN_GROUP}\n\ta pg:InputGroup ;\n",
                        f"{SIDECHAIN_GROUP}\n\ta pg:InputGroup ;\n\tpg:sideChainOf {MAIN_INPUT_GROUP} ;\n")
    text, ports = re.subn(rf"(\t\tpg:group {SIDECHAIN_GROUP} ;\n)", r"\1\t\tlv2:portProperty lv2:isSideChain ;\n", text)
    if ports == 0:
        raise NotJuceOutput("no sidechain ports")

    # An empty mailbox is no address: hosts resolve <> against the file and show its path.
    # (With a maker's e-mail address set, JUCE writes a real one, which stays.)
    text = text.replace("\t\tfoaf:mbox <> ;\n", "")
    for number, side in ((3, "Left"), (4, "Right")):
        text = replace_once(text, f"lv2:name \"Audio In {number}\" ;\n\t\tpg:group {SIDECHAIN_GROUP} ;",
                            f"lv2:name \"Sidechain {side}\" ;\n\t\tpg:group {SIDECHAIN_GROUP} ;")

    # Floats where LV2 wants them: "lv2:maximum 24" becomes "lv2:maximum 24.0".
    text = re.sub(r"((?:lv2:default|lv2:minimum|lv2:maximum|rdf:value) -?\d+)(?=[\s;\]])", r"\1.0", text)

    if with_ports:
        ports = "".join(f"\t] , [\n{port}" for port in parameter_ports(text, parameters))
        text = replace_once(text, "\t] ;\n\topts:supportedOption", f"{ports}\t] ;\n\topts:supportedOption")
    return text


def fix_manifest(text):
    # Hosts list a preset without a name as a blank entry, and loading it changes nothing.
    return re.sub(r"<[^>\n]+>\n\ta pset:Preset ;\n(?:\t[^\n]*\n)*?\trdfs:label \"\" ;\n(?:\t[^\n]*\n)*\n?", "", text)


def main():
    arguments = [a for a in sys.argv[1:] if a != "--parameter-ports"]
    if len(arguments) != 2:
        sys.exit("usage: fix-lv2-ttl.py BUNDLE_DIR PARAMETERS [--parameter-ports]")
    bundle = Path(arguments[0])
    try:
        parameters = Parameters(arguments[1])
    except (OSError, ValueError) as error:
        sys.exit(f"fix-lv2-ttl.py: cannot read the parameters ({error})")
    try:
        dsp, manifest = bundle / "dsp.ttl", bundle / "manifest.ttl"
        fixed_dsp = fix_dsp(dsp.read_text(), parameters, "--parameter-ports" in sys.argv[1:])
        fixed_manifest = fix_manifest(manifest.read_text())
    except (OSError, NotJuceOutput, AttributeError) as error:
        sys.exit(f"fix-lv2-ttl.py: {bundle}: not JUCE's LV2 description as expected ({error})")
    dsp.write_text(fixed_dsp)
    manifest.write_text(fixed_manifest)


if __name__ == "__main__":
    main()
