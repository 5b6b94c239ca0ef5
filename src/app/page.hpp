#pragma once
// The browser build's page hooks: what the page's script (and the browser
// test, tests/web/) may ask the running game. Desktop builds have none.
#include "app/input_script.hpp"
#include "platform/engine.hpp"

namespace vlapp {

// The engine the page's calls read, and the presser for their taps; nullptr
// when the run is over.
void exposeToPage(vl::Engine* engine, ControlPresser* presser);

}  // namespace vlapp
