// The calls the page may make into the game (Module.ccall, see page.hpp):
//   vorlanth_dump()        the whole state as JSON, as --dump writes it
//   vorlanth_rect(path)    [x, y, w, h] of a UI entity in canvas pixels, or
//                          "null" when there is no such active entity
//   vorlanth_event(line)   applies one input-script event now, as --input
//                          would (its time is not written: "move Player 0 5");
//                          "" when it parsed, else why not. A development
//                          hook, like --input on the desktop.
#include <emscripten.h>

#include <string>

#include "app/page.hpp"
#include "platform/inspect.hpp"
#include "platform/ui.hpp"

namespace vlapp {

namespace {
vl::Engine* g_engine = nullptr;
ControlPresser* g_presser = nullptr;
std::string g_answer;  // lives until the next call; the page copies it at once
}  // namespace

void exposeToPage(vl::Engine* engine, ControlPresser* presser) {
    g_engine = engine;
    g_presser = presser;
}

}  // namespace vlapp

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* vorlanth_dump() {
    using vlapp::g_answer, vlapp::g_engine;
    g_answer = g_engine ? vl::dumpState(*g_engine).dump() : "null";
    return g_answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vorlanth_rect(const char* path) {
    using vlapp::g_answer, vlapp::g_engine;
    g_answer = "null";
    vl::Entity* e = g_engine && path ? g_engine->find(path) : nullptr;
    vl::UI* ui = g_engine ? g_engine->subsystem<vl::UI>() : nullptr;
    if (e && ui && e->activeInHierarchy()) {
        const vl::Rect r = ui->rectOf(*e);
        g_answer = vl::json::array({r.x, r.y, r.w, r.h}).dump();
    }
    return g_answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vorlanth_event(const char* line) {
    using vlapp::g_answer, vlapp::g_engine;
    g_answer.clear();
    if (!g_engine || !line) {
        g_answer = "the game is not running";
        return g_answer.c_str();
    }
    try {
        for (const auto& e : vlapp::parseInputScript(std::string("0 ") + line, "page"))
            vlapp::applyEvent(*g_engine, e, vlapp::g_presser, "page");
    } catch (const vlapp::InputScriptError& e) {
        g_answer = e.what();
    }
    return g_answer.c_str();
}

}  // extern "C"
