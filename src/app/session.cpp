/*
 * Makes Session::open a plain pass-through to openWindowSession, result and error included.
 */
#include "app/session.hpp"

#include "app/window.hpp"

namespace vlapp {

std::unique_ptr<Session> Session::open(const Options& opts, std::string& error) {
    return openWindowSession(opts, error);
}

}  // namespace vlapp
