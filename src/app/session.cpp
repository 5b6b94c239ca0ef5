#include "app/session.hpp"

namespace vlapp {

std::unique_ptr<Session> Session::open(const Options&, std::string& error) {
    error = "the window is not available in this build yet; run with --headless";
    return nullptr;
}


}  // namespace vlapp
