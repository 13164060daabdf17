"""The toolkit's own texts follow the user's language on the real display:
the speed bar's menu, opened with a right click, looks different under a
German locale than under C, and under a locale the toolkit has no
translation for it is the English one, with nothing said about it. (The
menu's words themselves are read from its widgets in the widget tests; a
popup menu is not in the accessibility tree.)"""


from harness.layout import Layout
from harness.runner import run

# locale | what its menu must look like, as the menu of another locale
CASES = [
    ("C", None),
    ("de_DE.UTF-8", "differs from C"),
    ("is_IS.UTF-8", "as C"),
]


def menu_look(t, lang):
    """Starts the program under LANG, opens the speed bar's menu and returns
    the menu's picture and what the program printed."""
    app = t.start_app(env=t.environment(LANGUAGE=None, LC_ALL=None, LC_MESSAGES=None, LANG=lang))
    x, y = Layout.BAR.centre
    t.click(x, y, number=3)
    found = []

    def menu_shown():
        found[:] = [w for w in t.windows_of(app.pid) if w.id != app.window.id]
        return bool(found)

    if not t.wait_for(10, menu_shown):
        t.fail("%s: a right click on the speed bar opened no menu" % lang)
    menu = t.geometry(found[0])
    # The menu is drawn once its window is mapped; wait until two looks agree.
    shots = [t.grab_root(menu)]

    def settled():
        shots.append(t.grab_root(menu))
        return shots[-1].tobytes() == shots[-2].tobytes() and len(set(shots[-1].getdata())) > 2

    if not t.wait_for(10, settled):
        t.fail("%s: the menu at %r was not drawn" % (lang, menu))
    t.key("Escape")
    t.stop_app()
    with open(app.log, encoding="utf-8", errors="replace") as log:
        said = log.read()
    return shots[-1], said


def main(t):
    looks = {}
    for lang, expect in CASES:
        look, said = menu_look(t, lang)
        looks[lang] = look
        if expect == "differs from C" and look.tobytes() == looks["C"].tobytes():
            t.fail("%s: the speed bar's menu looks as under C, untranslated" % lang)
        if expect == "as C":
            if look.size != looks["C"].size or look.tobytes() != looks["C"].tobytes():
                t.fail("%s: the speed bar's menu is not the English one of C" % lang)
            if said.strip():
                t.fail("%s: the program said something: %s" % (lang, said.strip()))
        t.log("%s: the menu is %dx%d, %s" % (lang, look.size[0], look.size[1], expect or "English"))


run(main)
