#!/usr/bin/python3
"""The fields of an AppStream metainfo file that appstream.sh compares with
the installed desktop entry and the changelog, one a line as NAME=VALUE, so
that the shell reads them without parsing XML itself.

Usage: metainfo_fields.py METAINFO. Exits 1 when the file is not XML.
"""

import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
print("id=" + root.findtext("id", ""))
for launchable in root.findall("launchable[@type='desktop-id']"):
    print("launchable=" + (launchable.text or ""))
developer = root.find("developer")
if developer is not None:
    print("developer_id=" + developer.get("id", ""))
    print("developer_name=" + developer.findtext("name", ""))
print("categories=" + ";".join(sorted(c.text or "" for c in root.findall("categories/category"))))
release = root.find("releases/release")
if release is not None:
    print("release=" + release.get("version", ""))
    print("release_date=" + release.get("date", ""))
