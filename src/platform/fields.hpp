#pragma once
// Field lists: each component describes its scene-set fields and callable
// operations once, in a static `describe`. The scene loader, the state dump,
// input scripts, UI controls and animation events all go through it.
//
//   void zDoor::describe(vl::Fields<zDoor>& f) {
//       f.field("keyCount", &zDoor::keyCount)
//        .field("isOpen", &zDoor::isOpen, vl::Private)
//        .op("f_Open", &zDoor::f_Open);
//   }
//
// A field's type needs a vl::Codec<T> (bool, numbers, strings, vectors,
// colours, enums, references to entities and components, template
// references, and std::vector of any of those are built in).
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/color.hpp"
#include "platform/math.hpp"
#include "platform/name.hpp"
#include "platform/object.hpp"
#include "platform/pool.hpp"

namespace vl {

using json = nlohmann::json;

class Collider;
struct Collision;
class Component;
class Entity;
class Engine;

// Thrown for a value that does not fit its field; the loader adds the file
// and entity path.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The deepest nesting of lists and objects a document read from outside may
// have: dumping, copying and comparing a JSON value recurse once per level,
// so a deeper one would overflow the stack. Scene files need a few dozen.
constexpr int kMaxJsonDepth = 128;

struct JsonDepthError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// json::parse that refuses documents nested deeper than kMaxJsonDepth while
// it reads (throws JsonDepthError); other errors throw as json::parse does.
json parseJson(const std::string& text, bool comments = false);

// How references in a value are resolved: scene files resolve after the
// whole tree is built, input scripts resolve at once.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // `assign` may be kept until the build resolves its references (a
    // SmallFunction: a codec's few captures cost no heap).
    virtual void resolveEntity(const std::string& path, SmallFunction<void(Entity*)> assign) = 0;
    virtual Engine& engine() = 0;
};

// A template (prefab) by name; files live in assets/templates/<name>.json.
struct TemplateRef {
    Name name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const TemplateRef&) const = default;
};

template <class T, class Enable = void>
struct Codec;

std::string entityPath(const Entity* e);
// Checks a template name against the assets (throws FieldError when missing).
void checkTemplateExists(Engine& engine, const std::string& name);

template <>
struct Codec<bool> {
    static json save(const bool& v) { return v; }
    static void load(bool& v, const json& j, LoadContext&) {
        if (j.is_boolean())
            v = j.get<bool>();
        else if (j.is_number_integer())
            v = j.get<long long>() != 0;
        else
            throw FieldError("expected true or false, got " + j.dump());
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static json save(const T& v) { return v; }
    static void load(T& v, const json& j, LoadContext&) {
        if (!j.is_number()) throw FieldError("expected a number, got " + j.dump());
        if constexpr (std::is_integral_v<T>) {
            if (!j.is_number_integer())
                throw FieldError("expected a whole number, got " + j.dump());
            const bool fits =
                j.is_number_unsigned()
                    ? j.get<unsigned long long>() <=
                          static_cast<unsigned long long>(std::numeric_limits<T>::max())
                    : j.get<long long>() >= static_cast<long long>(std::numeric_limits<T>::min()) &&
                          (std::is_unsigned_v<T> ||
                           j.get<long long>() <=
                               static_cast<long long>(std::numeric_limits<T>::max()));
            if (!fits) throw FieldError("the number " + j.dump() + " is out of range");
        } else {
            // A float past its range would turn infinite.
            if (!(std::abs(j.get<double>()) <= static_cast<double>(std::numeric_limits<T>::max())))
                throw FieldError("the number " + j.dump() + " is out of range");
        }
        v = j.get<T>();
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static json save(const T& v) { return static_cast<long long>(v); }
    static void load(T& v, const json& j, LoadContext&) {
        if (!j.is_number_integer()) throw FieldError("expected a whole number, got " + j.dump());
        v = static_cast<T>(j.get<long long>());
    }
};

template <>
struct Codec<std::string> {
    static json save(const std::string& v) { return v; }
    static void load(std::string& v, const json& j, LoadContext&) {
        if (!j.is_string()) throw FieldError("expected a string, got " + j.dump());
        v = j.get_ref<const std::string&>();
    }
};

template <>
struct Codec<Name> {
    static json save(const Name& v) { return v.str(); }
    static void load(Name& v, const json& j, LoadContext&) {
        if (!j.is_string()) throw FieldError("expected a string, got " + j.dump());
        v = Name(j.get_ref<const std::string&>());
    }
};

namespace detail {
inline float num(const json& j) {
    if (!j.is_number()) throw FieldError("expected a number, got " + j.dump());
    if (!(std::abs(j.get<double>()) <= static_cast<double>(std::numeric_limits<float>::max())))
        throw FieldError("the number " + j.dump() + " is out of range");
    return j.get<float>();
}
}  // namespace detail

template <>
struct Codec<vec2> {
    static json save(const vec2& v) { return json::array({v.x, v.y}); }
    static void load(vec2& v, const json& j, LoadContext&) {
        if (!j.is_array() || j.size() != 2) throw FieldError("expected [x, y], got " + j.dump());
        v = vec2(detail::num(j[0]), detail::num(j[1]));
    }
};

template <>
struct Codec<vec3> {
    static json save(const vec3& v) { return json::array({v.x, v.y, v.z}); }
    static void load(vec3& v, const json& j, LoadContext&) {
        if (!j.is_array() || (j.size() != 2 && j.size() != 3))
            throw FieldError("expected [x, y] or [x, y, z], got " + j.dump());
        v = vec3(detail::num(j[0]), detail::num(j[1]), j.size() == 3 ? detail::num(j[2]) : 0.0f);
    }
};

template <>
struct Codec<Color> {
    static json save(const Color& c) { return json::array({c.r, c.g, c.b, c.a}); }
    static void load(Color& c, const json& j, LoadContext&) {
        if (j.is_string()) {
            if (!Color::parseHex(j.get<std::string>(), c))
                throw FieldError("expected a colour \"#rrggbb\" or \"#rrggbbaa\", got " + j.dump());
            return;
        }
        if (!j.is_array() || (j.size() != 3 && j.size() != 4))
            throw FieldError("expected a colour [r, g, b, a], got " + j.dump());
        c = Color{detail::num(j[0]), detail::num(j[1]), detail::num(j[2]),
                  j.size() == 4 ? detail::num(j[3]) : 1.0f};
    }
};

template <>
struct Codec<TemplateRef> {
    static json save(const TemplateRef& t) {
        return t.name.empty() ? json(nullptr) : json(t.name.str());
    }
    static void load(TemplateRef& t, const json& j, LoadContext& ctx) {
        if (j.is_null()) {
            t.name.clear();
            return;
        }
        if (!j.is_string()) throw FieldError("expected a template name, got " + j.dump());
        const std::string& name = j.get_ref<const std::string&>();
        checkTemplateExists(ctx.engine(), name);
        t.name = Name(name);
    }
};

// References to entities and components: written as entity paths.
template <class T>
struct Codec<Ref<T>> {
    static json save(const Ref<T>& r);
    static void load(Ref<T>& r, const json& j, LoadContext& ctx);
};

template <class T, class A>
struct Codec<std::vector<T, A>> {
    static json save(const std::vector<T, A>& v) {
        json a = json::array();
        for (const auto& e : v) a.push_back(Codec<T>::save(e));
        return a;
    }
    static void load(std::vector<T, A>& v, const json& j, LoadContext& ctx) {
        if (!j.is_array()) throw FieldError("expected a list, got " + j.dump());
        v.clear();
        v.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            try {
                Codec<T>::load(v[i], j[i], ctx);
            } catch (const FieldError& e) {
                throw FieldError("item " + std::to_string(i) + ": " + e.what());
            }
        }
    }
};

// Private fields are dumped but never set by a scene. A required field is a
// reference the scene must set: the loader refuses a scene that leaves one
// empty once every reference has resolved (file, entity path, field).
enum FieldFlag { Public = 0, Private = 1, Required = 2 };

// The plain value types a field may have that code can read and write
// directly, without going through a json value (the animator does, each
// frame); Other for every other type.
enum class FieldKind { Other, Float, Vec2, Vec3, Color, String, Name };

template <class M>
constexpr FieldKind fieldKindOf() {
    if constexpr (std::is_same_v<M, float>) return FieldKind::Float;
    if constexpr (std::is_same_v<M, vec2>) return FieldKind::Vec2;
    if constexpr (std::is_same_v<M, vec3>) return FieldKind::Vec3;
    if constexpr (std::is_same_v<M, Color>) return FieldKind::Color;
    if constexpr (std::is_same_v<M, std::string>) return FieldKind::String;
    if constexpr (std::is_same_v<M, Name>) return FieldKind::Name;
    return FieldKind::Other;
}

struct FieldInfo {
    std::string name;
    bool isPrivate = false;
    bool required = false;
    std::function<json(const Component&)> save;
    std::function<void(Component&, const json&, LoadContext&)> load;
    FieldKind kind = FieldKind::Other;
    // The member itself, for a field of a plain kind (null for Other).
    std::function<void*(Component&)> address;

    // Typed access: the field's value where it is of that type (false, and
    // nothing read or written, where it is not). A set writes what `load`
    // would from the same value written as json, and refuses (false, field
    // unchanged) a number `load` would refuse: infinite or NaN.
    bool get(const Component& c, float& out) const { return getAs(c, FieldKind::Float, out); }
    bool get(const Component& c, vec2& out) const { return getAs(c, FieldKind::Vec2, out); }
    bool get(const Component& c, vec3& out) const { return getAs(c, FieldKind::Vec3, out); }
    bool get(const Component& c, Color& out) const { return getAs(c, FieldKind::Color, out); }
    // A string field or a name field reads as a string.
    bool get(const Component& c, std::string& out) const {
        if (kind == FieldKind::Name && address) {
            out = static_cast<const Name*>(address(const_cast<Component&>(c)))->str();
            return true;
        }
        return getAs(c, FieldKind::String, out);
    }
    bool set(Component& c, float v) const {
        return std::isfinite(v) && setAs(c, FieldKind::Float, v);
    }
    bool set(Component& c, const vec2& v) const {
        return std::isfinite(v.x) && std::isfinite(v.y) && setAs(c, FieldKind::Vec2, v);
    }
    bool set(Component& c, const vec3& v) const {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
               setAs(c, FieldKind::Vec3, v);
    }
    bool set(Component& c, const Color& v) const {
        return std::isfinite(v.r) && std::isfinite(v.g) && std::isfinite(v.b) &&
               std::isfinite(v.a) && setAs(c, FieldKind::Color, v);
    }
    // Copies into the string the field holds (no allocation once it has
    // held a value as long); a name field takes the name.
    bool set(Component& c, const std::string& v) const {
        if (kind == FieldKind::Name) return setAs(c, FieldKind::Name, Name(v));
        return setAs(c, FieldKind::String, v);
    }
    // A name into a name field (a pointer copied) or a string field.
    bool set(Component& c, const Name& v) const {
        if (kind == FieldKind::String) return setAs(c, FieldKind::String, v.str());
        return setAs(c, FieldKind::Name, v);
    }

private:
    template <class V>
    bool getAs(const Component& c, FieldKind want, V& out) const {
        if (kind != want || !address) return false;
        out = *static_cast<const V*>(address(const_cast<Component&>(c)));
        return true;
    }
    template <class V>
    bool setAs(Component& c, FieldKind want, const V& v) const {
        if (kind != want || !address) return false;
        *static_cast<V*>(address(c)) = v;
        return true;
    }
};

enum class ArgKind { None, Int, Float, String, Bool };

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const json&)> call;
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    const std::type_info* cppType = nullptr;
    // Whether the type has its own frame callbacks; the engine calls only
    // those (a type left unregistered is called for each).
    bool hasFixedUpdate = true, hasUpdate = true, hasLateUpdate = true;
    // Whether it has its own OnTriggerStay (the physics sends stays only
    // where someone hears them), and its own other contact callbacks (the
    // physics calls only those).
    bool hasTriggerStay = true;
    bool hasTriggerEnter = true, hasTriggerExit = true, hasCollisionEnter = true;
    // Checks the component as a whole once its fields are set: why it cannot
    // be used as it stands, or "". Scene loads refuse what fails; a field set
    // at run time that makes it fail is put back.
    std::function<std::string(const Component&)> check;

    const FieldInfo* field(const std::string& n) const {
        for (const auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
    const OpInfo* op(const std::string& n) const {
        for (const auto& o : ops)
            if (o.name == n) return &o;
        return nullptr;
    }
    // Calls an operation with an optional argument; throws FieldError on a
    // missing operation or a wrong argument.
    void call(Component& c, const std::string& opName, const json& arg = nullptr) const;
};

template <class T>
class Fields {
public:
    explicit Fields(TypeInfo& info) : info_(info) {}

    template <class M>
    Fields& field(const char* name, M T::*member, FieldFlag flag = Public) {
        FieldInfo f;
        f.name = name;
        f.isPrivate = flag == Private;
        f.required = flag == Required;
        f.save = [member](const Component& c) {
            return Codec<M>::save(static_cast<const T&>(c).*member);
        };
        f.load = [member](Component& c, const json& j, LoadContext& ctx) {
            Codec<M>::load(static_cast<T&>(c).*member, j, ctx);
        };
        if constexpr (fieldKindOf<M>() != FieldKind::Other) {
            f.kind = fieldKindOf<M>();
            f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
        }
        info_.fields.push_back(std::move(f));
        return *this;
    }
    Fields& op(const char* name, void (T::*fn)()) {
        info_.ops.push_back(OpInfo{
            name, ArgKind::None, [fn](Component& c, const json&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    Fields& op(const char* name, void (T::*fn)(int)) {
        info_.ops.push_back(OpInfo{name, ArgKind::Int, [fn](Component& c, const json& a) {
                                       if (!a.is_number_integer())
                                           throw FieldError("expected a whole-number argument");
                                       (static_cast<T&>(c).*fn)(a.get<int>());
                                   }});
        return *this;
    }
    Fields& op(const char* name, void (T::*fn)(float)) {
        info_.ops.push_back(OpInfo{name, ArgKind::Float, [fn](Component& c, const json& a) {
                                       if (!a.is_number())
                                           throw FieldError("expected a number argument");
                                       (static_cast<T&>(c).*fn)(a.get<float>());
                                   }});
        return *this;
    }
    Fields& op(const char* name, void (T::*fn)(bool)) {
        info_.ops.push_back(OpInfo{name, ArgKind::Bool, [fn](Component& c, const json& a) {
                                       if (!a.is_boolean())
                                           throw FieldError("expected true or false");
                                       (static_cast<T&>(c).*fn)(a.get<bool>());
                                   }});
        return *this;
    }
    Fields& op(const char* name, void (T::*fn)(const std::string&)) {
        info_.ops.push_back(OpInfo{name, ArgKind::String, [fn](Component& c, const json& a) {
                                       if (!a.is_string())
                                           throw FieldError("expected a string argument");
                                       (static_cast<T&>(c).*fn)(a.get<std::string>());
                                   }});
        return *this;
    }

    Fields& check(std::string (T::*fn)() const) {
        info_.check = [fn](const Component& c) { return (static_cast<const T&>(c).*fn)(); };
        return *this;
    }

private:
    TypeInfo& info_;
};

// The registry of component types by name.
class ComponentRegistry {
public:
    static ComponentRegistry& get();
    void add(TypeInfo* info);
    const TypeInfo* find(const std::string& name) const;
    const std::vector<TypeInfo*>& all() const { return types_; }

private:
    std::vector<TypeInfo*> types_;
};

template <class T>
struct ComponentRegistrar {
    ComponentRegistrar(const char* name) {
        TypeInfo& info = T::staticTypeInfo();
        info.name = name;
        info.cppType = &typeid(T);
        info.create = [] { return std::unique_ptr<Component>(new T()); };
        // A type that does not override a callback names the base's.
        using Base = void (Component::*)();
        info.hasFixedUpdate = !std::is_same_v<decltype(&T::FixedUpdate), Base>;
        info.hasUpdate = !std::is_same_v<decltype(&T::Update), Base>;
        info.hasLateUpdate = !std::is_same_v<decltype(&T::LateUpdate), Base>;
        using OnContact = void (Component::*)(Collider&);
        info.hasTriggerStay = !std::is_same_v<decltype(&T::OnTriggerStay), OnContact>;
        info.hasTriggerEnter = !std::is_same_v<decltype(&T::OnTriggerEnter), OnContact>;
        info.hasTriggerExit = !std::is_same_v<decltype(&T::OnTriggerExit), OnContact>;
        info.hasCollisionEnter =
            !std::is_same_v<decltype(&T::OnCollisionEnter), void (Component::*)(const Collision&)>;
        Fields<T> f(info);
        T::describe(f);
        ComponentRegistry::get().add(&info);
    }
};

}  // namespace vl

// In the class body: VL_COMPONENT(zDoor)
#define VL_COMPONENT(Type)                                                       \
public:                                                                          \
    static ::vl::TypeInfo& staticTypeInfo() {                                    \
        static ::vl::TypeInfo info;                                              \
        return info;                                                             \
    }                                                                            \
    const ::vl::TypeInfo& typeInfo() const override { return staticTypeInfo(); } \
    static void describe(::vl::Fields<Type>& f);

// In the .cpp, once: VL_REGISTER(zDoor)
#define VL_REGISTER(Type) static const ::vl::ComponentRegistrar<Type> vl_registrar_##Type(#Type);
