// Parses the input as XML in place and streamed through the smallest buffer
// in pieces of a few bytes: both must give the same events and errors.  Along
// the way every text helper runs on what the events hold, and a second pass
// skips every third element.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/xml.hpp"
#include "test_support.hpp"

namespace {

using namespace lorvane::platform;

void use_helpers(const XmlEvent& ev, std::string& out) {
    std::string scratch;
    switch (ev.kind) {
        case XmlEventKind::Start: {
            auto u = unescape(ev.attrs, scratch);
            out += u ? std::string(*u) : u.error().message();
            out += ev.local_name();
            break;
        }
        case XmlEventKind::Text:
        case XmlEventKind::CData:
            out += text_content(ev.text, scratch);
            break;
        case XmlEventKind::GeneralRef: {
            auto r = append_entity(ev.name, out);
            if (!r) out += r.error().message();
            break;
        }
        default: break;
    }
}

std::string run(XmlReader& xml, bool skip_some) {
    std::string out;
    std::size_t starts = 0;
    for (std::size_t guard = 0;; ++guard) {
        auto ev = xml.next();
        if (!ev) return out + "error " + ev.error().message();
        out += debug_string(*ev);
        out += '\n';
        use_helpers(*ev, out);
        if (ev->is_eof()) return out;
        if (skip_some && ev->is_start() && ++starts % 3 == 0) {
            auto s = xml.skip(ev->name);
            if (!s) return out + "skip error " + s.error().message();
            out += "skipped\n";
        }
        if (guard > (1u << 24)) std::abort();  // events never outnumber bytes
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view doc(reinterpret_cast<const char*>(data), size);
    const std::size_t step = size ? 1 + data[0] % 37 : 1;
    for (const bool skip_some : {false, true}) {
        XmlReader in_place(doc);
        const std::string a = run(in_place, skip_some);
        XmlReader streamed(std::make_unique<lorvane::test::TrickleReader>(doc, step),
                           XmlReader::min_buffer_size);
        const std::string b = run(streamed, skip_some);
        if (a != b) std::abort();
    }
    return 0;
}
