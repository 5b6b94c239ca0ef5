/*
 * Describes the test components' fields and operations by name, so that scenes and field access
 * can reach them, and registers each type. It also holds the two pieces of state shared between
 * instances: the recorders' journal and the singleton's reference.
 */
#include "support/test_components.hpp"

namespace vltest {

// One list serves every recorder and lasts for the whole process, so entries from an earlier test
// remain until someone clears them.
std::vector<std::string>& tRecorder::journal() {
    static std::vector<std::string> j;
    return j;
}

void tRecorder::describe(vl::Fields<tRecorder>& f) {
    f.field("id", &tRecorder::id)
        .field("updates", &tRecorder::updates, vl::Private)
        .field("fixedUpdates", &tRecorder::fixedUpdates, vl::Private)
        .op("ping", &tRecorder::ping)
        .op("pingInt", &tRecorder::pingInt);
}
VL_REGISTER(tRecorder)

void tDerivedRecorder::describe(vl::Fields<tDerivedRecorder>& f) {
    // The member is inherited, so its plain address has the base's pointer type; the cast makes it
    // a member pointer of the class being described.
    f.field("id", static_cast<std::string tDerivedRecorder::*>(&tDerivedRecorder::id));
}
VL_REGISTER(tDerivedRecorder)

void tHolder::describe(vl::Fields<tHolder>& f) {
    f.field("flag", &tHolder::flag)
        .field("count", &tHolder::count)
        .field("speed", &tHolder::speed)
        .field("text", &tHolder::text)
        .field("point", &tHolder::point)
        .field("color", &tHolder::color)
        .field("target", &tHolder::target)
        .field("recorder", &tHolder::recorder)
        .field("points", &tHolder::points)
        .field("spawn", &tHolder::spawn)
        .field("hidden", &tHolder::hidden, vl::Private);
}
VL_REGISTER(tHolder)

vl::Ref<tSingleton> tSingleton::instance;
void tSingleton::describe(vl::Fields<tSingleton>& f) { f.field("serial", &tSingleton::serial); }
VL_REGISTER(tSingleton)

}  // namespace vltest
