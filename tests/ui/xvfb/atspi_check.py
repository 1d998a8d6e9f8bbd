#!/usr/bin/python3
"""Reads the program's window through the desktop's accessibility bus
(AT-SPI), as a screen reader does, and checks what it is told of each
control: its role, its name and its description.

Usage: atspi_check.py PROGRAM_NAME
Run inside a session bus with the accessibility bus up (atspi_test.sh)."""

import sys
import time

import pyatspi

# (role, name, description) of every control that takes input, and of the
# texts the window reads out.
EXPECTED = [
    ("tree", "拼图列表", ""),
    ("spin button", "线程数量：", "同时读取拼图的线程数量，数字过大容易被封IP，推荐为：2～3线程"),
    ("spin button", "延时（秒）：", "每次读取拼图的时间间隔，数字过小容易被封IP，推荐为：4秒"),
    ("check box", "信息提示", "如果被选中，当找到新的拼图时，将自动弹出提示信息。"),
    ("check box", "自动打开", "如果被选中，当找到新的拼图时，将自动用浏览器打开该图片。"),
    ("check box", "声音提示", "如果被选中，当找到新的拼图时，将自动播放mp3音乐进行提示。"),
    ("text", "声音文件", "进行声音时将播放这首MP3音乐。"),
    ("push button", "开始刷图", "开始自动刷图。"),
    ("push button", "查看纪录", "用计事本查看以前保存的地址记录。"),
    ("push button", "保存纪录", "将读取到的图片地址保存到文本文件。"),
    ("push button", "关闭程序", "保存所有图片地址后，关闭程序。"),
    ("push button", "声音文件", "选择进行声音时所播放的MP3文件。"),
    ("label", "", "统计信息"),  # the statistics line, empty before a run
]


def find_application(name, deadline):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name.lower() == name:
                return app
        time.sleep(0.2)
    return None


def controls(node):
    """Every accessible below `node`, the list's cells left out."""
    for child in node:
        yield child
        if child.getRoleName() != "tree":
            yield from controls(child)


def main():
    app = find_application(sys.argv[1].lower(), 30)
    if app is None:
        print("FAILED: %s did not appear on the accessibility bus" % sys.argv[1])
        return 1
    seen = [(c.getRoleName(), c.name, c.description) for c in controls(app)]
    missing = [e for e in EXPECTED if e not in seen]
    for role, name, description in missing:
        print("FAILED: no %s named \"%s\" described \"%s\"" % (role, name, description))
    # The list's cells read as text.
    tree = next(c for c in controls(app) if c.getRoleName() == "tree")
    cells = [tree.queryTable().getAccessibleAt(row, column).name
             for row in range(2) for column in range(3)]
    if cells != ["01", "没有记录", "", "02", "没有记录", ""]:
        print("FAILED: the list's first rows read %s" % cells)
        missing.append(("cells",))
    if missing:
        print("What the bus holds:")
        for entry in seen:
            print("  %s | %s | %s" % entry)
        return 1
    print("%d controls named and described on the accessibility bus" % len(EXPECTED))
    return 0


if __name__ == "__main__":
    sys.exit(main())
