// Lists the annotations of a PDF file through qpdf's JSON (tests only).
#pragma once

#include <string>

#include "../WriterTestUtil.h"

namespace writer_test {

// Lists every page's annotations from qpdf's JSON, one line each:
// "p<page> <Subtype> [rect] <action>" where the action is "uri=<URI>", "dest=p<page index> <fit>",
// "gotor=<D> file=<F>" or "launch=<F>".
inline const char* kAnnotLister = R"PY(
import json, sys
q = json.load(sys.stdin)["qpdf"][1]
def get(ref):
    return q["obj:" + ref]["value"] if isinstance(ref, str) and ref.endswith(" R") else ref
def s(v):
    return v[2:] if isinstance(v, str) and v[:2] in ("u:", "b:") else v
pages = []
def walk(ref):
    node = get(ref)
    if node.get("/Type") == "/Pages":
        for kid in node["/Kids"]:
            walk(kid)
    else:
        pages.append(ref)
walk(get(q["trailer"]["value"]["/Root"])["/Pages"])
for i, ref in enumerate(pages):
    for a in get(get(ref).get("/Annots", [])):
        a = get(a)
        if a is None:
            continue
        out = "p%d %s %s" % (i + 1, a["/Subtype"], [round(x, 2) for x in a["/Rect"]])
        act = get(a.get("/A", {}))
        if "/Dest" in a:
            d = a["/Dest"]
            out += " dest=p%d %s" % (pages.index(d[0]) + 1, " ".join(str(x) for x in d[1:]))
        elif act.get("/S") == "/URI":
            out += " uri=" + s(act["/URI"])
        elif act.get("/S") == "/GoToR":
            out += " gotor=%s file=%s" % (act["/D"], s(get(act["/F"])["/F"]))
        elif act.get("/S") == "/Launch":
            out += " launch=" + s(get(act["/F"])["/F"])
        print(out)
)PY";

inline std::string listAnnots(const ScratchDir& dir, const std::string& pdf,
                              const std::string& password = "") {
    writeFile(dir.file("list.py"), kAnnotLister);
    std::string pw = password.empty() ? "" : " --password='" + password + "'";
    RunResult r = run("qpdf --json=2 --decode-level=none" + pw + " '" + pdf + "' | python3 '" +
                      dir.file("list.py") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

}  // namespace writer_test
