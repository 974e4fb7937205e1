"""Reads what `lsf export --hdf5` wrote and checks it against the measurement files and their
CSV export: usage hdf5_check.py OUT.h5 FILE.lsf FILE.csv [FILE.lsf FILE.csv ...], the files
in the order of the export. Prints "checked N measurements", or each fault and exits 1."""
import csv
import os
import sys

import h5py
import numpy as np


def rebuilt(group):
    """The measurement file's bytes, made again from its table of chunks and its datasets."""
    out = bytearray()
    for row in group["chunks"][()]:
        chunk_id, size = row["id"].ljust(4, b"\0"), int(row["size"])
        out += chunk_id + size.to_bytes(4, "little")
        if row["group"]:
            out += row["group"].ljust(4, b"\0")
            continue
        dataset = row["dataset"].decode() if isinstance(row["dataset"], bytes) else row["dataset"]
        data = group[dataset][()].tobytes() if dataset else b""
        data += row["data"].tobytes()
        out += data + (b"\0" if size % 2 else b"")
    return bytes(out)


def volts_of(m):
    """The measurement's values in volts by dataset name: the README's lines, word for word."""
    volts = {n: (r := d[()].astype(float) - d.attrs["raw_zero"]) * np.where(r >= 0, d.attrs["volts_per_step_up"], d.attrs["volts_per_step_down"]) for n, d in m.items() if "raw_zero" in d.attrs}
    return volts


def check(group, lsf, csv_path, faults):
    name = group.name
    if group.attrs["file"] != os.path.basename(lsf):
        faults.append(f"{name}: file {group.attrs['file']!r}, not {os.path.basename(lsf)!r}")
    with open(lsf, "rb") as f:
        original = f.read()
    if rebuilt(group) != original:
        faults.append(f"{name}: the chunks and datasets do not give back {lsf}")
    with open(csv_path, newline="") as f:
        rows = list(csv.reader(f))
    header, rows = rows[0], rows[1:]
    # A channel not measured with the file has no dataset and an empty column.
    not_measured = {f"ch{n}" for n in group.attrs.get("channels_not_measured", [])}
    columns = []
    for column in range(1, len(header)):
        name = header[column].split("_")[0]
        if name not in not_measured:
            columns.append((group[name], column))
        elif name in group or any(row[column] for row in rows):
            faults.append(f"{group.name}/{name}: not measured, yet a dataset or a value")
    channels = [c for c, _ in columns]
    measured = [c for c in channels if c.shape[0] > 0]
    begin = min((-int(c.attrs["pre_trigger_samples"]) for c in measured), default=0)
    volts = volts_of(group)
    for c, column in columns:
        v, pre = volts[c.name.split("/")[-1]], int(c.attrs["pre_trigger_samples"])
        for k, row in enumerate(rows):
            index = begin + k + pre
            want = repr(float(v[index])) if 0 <= index < len(v) else ""
            got = repr(float(row[column])) if row[column] else ""
            if got != want:
                faults.append(f"{name}/{c.name}: row {k}: CSV {row[column]!r}, HDF5 {want}")
                break
    for k, row in enumerate(rows):
        if float(row[0]) != (begin + k) / float(measured[0].attrs["sample_rate_Hz"]):
            faults.append(f"{name}: row {k}: time {row[0]}")
            break


def main():
    h5, pairs = sys.argv[1], list(zip(sys.argv[2::2], sys.argv[3::2]))
    faults = []
    with h5py.File(h5, "r") as f:
        groups = [f[name] for name in f]
        if len(groups) != len(pairs):
            faults.append(f"{len(groups)} groups for {len(pairs)} files")
        for group, (lsf, csv_path) in zip(groups, pairs):
            check(group, lsf, csv_path, faults)
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"checked {len(pairs)} measurements")


main()
