// tap/hold/release of input scripts go through the UI subsystem, which
// presses a control as a finger would.
#include "app/session.hpp"
#include "platform/ui.hpp"

namespace vlapp {

namespace {
class UiPresser : public ControlPresser {
public:
    explicit UiPresser(vl::UI& ui) : ui_(ui) {}
    bool tap(vl::Entity& e) override { return ui_.tap(e); }
    bool hold(vl::Entity& e) override { return ui_.hold(e); }
    bool release(vl::Entity& e) override { return ui_.release(e); }

private:
    vl::UI& ui_;
};
}  // namespace

std::unique_ptr<ControlPresser> makeUiPresser(vl::Engine& engine) {
    if (auto* ui = engine.subsystem<vl::UI>()) return std::make_unique<UiPresser>(*ui);
    return nullptr;
}

}  // namespace vlapp
