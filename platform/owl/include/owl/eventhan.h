// Response tables: per-class entries for commands, enablers, control
// notifications and messages; each class's lookup chains to its bases.
//
//   class TMine : public TWindow { ... DECLARE_RESPONSE_TABLE(TMine); };
//   DEFINE_RESPONSE_TABLE1(TMine, TWindow)
//     EV_COMMAND(CM_FILESAVE, CmSave),
//     EV_COMMAND_ENABLE(CM_FILESAVE, CeSave),
//     EV_BN_CLICKED(101, Clicked),
//   END_RESPONSE_TABLE;
//
// EV_WM_xxx entries name the message a class answers; the handlers
// themselves (EvSize, EvMouseMove, ...) are virtual members of TWindow.
#pragma once

#include <type_traits>

#include "owl/defs.h"

// Routes commands, enabler queries, control notifications and messages to member functions through
// static tables of entries. A lookup goes through FindEventEntry, which tries the class's own
// table and then the bases named in its macro. DispatchEntry then hands the handler and a
// TEventArgs to the entry's thunk, which casts the handler back to the member's class and calls
// it. The caller fills in the TEventArgs fields that the thunk reads. For an enabler query the
// arguments carry a TCommandEnabler, which gathers the answer while it passes from window to
// window.
class TEventHandler;
class TCommandEnabler;

// What a dispatcher is called with.
struct TEventArgs {
    UINT Msg = 0;
    // Passed on as the argument of handlers entered through CallWithId; the other thunks do not
    // read it.
    UINT Id = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    // Must be set before an Enable entry is dispatched, because CallEnabler dereferences it
    // without a test.
    TCommandEnabler* Enabler = nullptr;
};

// The entry macros fill this aggregate by position, so a change in the order of the fields means
// changing each macro too.
struct TResponseEntry {
    // End closes a table. Marker entries only record that a class names a message; they carry no
    // handler of their own.
    enum Kind { End = 0, Command, Enable, Notify, Message, Registered, Marker };
    int EntryKind;
    UINT Msg;   // Notify: the notification code; Message: the message
    UINT Id;    // Command, Enable, Notify: the id
    const char* Name;  // Registered: the message name
    // One plain function type serves all classes: the member to call is a template argument of the
    // thunk, so the entry need not store it. Null in the End entry.
    LRESULT (*Dispatch)(TEventHandler*, TEventArgs&);
};

// The thunks take handlers by this base and use dynamic_cast, so a class with a response table has
// to derive from it.
class TEventHandler {
public:
    virtual ~TEventHandler() = default;
    // The first entry of this class or its bases for the kind; `msg` is the
    // message (or notification code), `id` the command or control id.
    virtual const TResponseEntry* FindEventEntry(int kind, UINT msg, UINT id) const;
    // The 0 for msg matches the 0 that EV_COMMAND and EV_COMMAND_AND_ID store. Null when neither
    // the class nor its bases have an entry.
    const TResponseEntry* FindCommand(UINT id) const { return FindEventEntry(TResponseEntry::Command, 0, id); }
    const TResponseEntry* FindEnabler(UINT id) const { return FindEventEntry(TResponseEntry::Enable, 0, id); }
    // The entry must come from a successful lookup, since an End entry has no function to call. It
    // should also belong to this object's class or a base of it: otherwise the cast in the thunk
    // fails and the result is 0 with no handler called.
    LRESULT DispatchEntry(const TResponseEntry& e, TEventArgs& a) { return e.Dispatch(this, a); }
};

// Looks an entry up in one table (ended by an End entry).
const TResponseEntry* OwlFindEntry(const TResponseEntry* table, int kind, UINT msg, UINT id);

namespace owl_detail {
// Left undefined, so an entry that names something other than a matching member function fails to
// compile.
template <class T>
struct MemberClass;
// Matches non-const member functions only; a handler declared const does not compile in an entry.
template <class C, class R, class... A>
struct MemberClass<R (C::*)(A...)> {
    using Type = C;
};
// This is the class that declares the member, not always the one that names it: if TMine inherits
// f from TWindow, &TMine::f has the type of a TWindow member, and the cast goes to TWindow.
template <auto F>
using ClassOf = typename MemberClass<decltype(F)>::Type;

template <auto F>
LRESULT CallVoid(TEventHandler* h, TEventArgs&) {
    // The cast finds the right subobject when a class has several bases, where the handler's
    // address may differ from the object's. A call through a pointer to a virtual member still
    // reaches the override.
    if (auto* o = dynamic_cast<ClassOf<F>*>(h)) (o->*F)();
    return 0;
}
template <auto F>
LRESULT CallWithId(TEventHandler* h, TEventArgs& a) {
    if (auto* o = dynamic_cast<ClassOf<F>*>(h)) (o->*F)(a.Id);
    return 0;
}
template <auto F>
LRESULT CallEnabler(TEventHandler* h, TEventArgs& a) {
    if (auto* o = dynamic_cast<ClassOf<F>*>(h)) (o->*F)(*a.Enabler);
    return 0;
}
template <auto F>
LRESULT CallMessage(TEventHandler* h, TEventArgs& a) {
    // Here the handler's own result goes back to the caller, unlike in the command thunks, which
    // return 0 whether or not the call was made.
    if (auto* o = dynamic_cast<ClassOf<F>*>(h)) return (o->*F)(a.WParam, a.LParam);
    return 0;
}
// For handlers that take the notification structure by reference; LParam must point to an object
// of type N.
template <class N, auto F>
LRESULT CallNotifyRef(TEventHandler* h, TEventArgs& a) {
    auto* o = dynamic_cast<ClassOf<F>*>(h);
    // Without this test a null LParam would be turned into a reference.
    if (!o || !a.LParam) return 0;
    using R = decltype((o->*F)(*reinterpret_cast<N*>(a.LParam)));
    // Decided at compile time, because a void call could not stand as the condition in the other
    // branch.
    if constexpr (std::is_same_v<R, void>) {
        (o->*F)(*reinterpret_cast<N*>(a.LParam));
        return 0;
    } else {
        // Any true result becomes 1. For EV_UDN_DELTAPOS, for example, a handler returning false
        // yields 0 and the change goes ahead.
        return (o->*F)(*reinterpret_cast<N*>(a.LParam)) ? 1 : 0;
    }
}
LRESULT MarkerDispatch(TEventHandler*, TEventArgs&);
}  // namespace owl_detail

// Leaves the access at public, so members declared after it are public unless another specifier
// follows. The last declaration has no semicolon; the one written after the macro ends it.
#define DECLARE_RESPONSE_TABLE(cls)                                                         \
public:                                                                                     \
    const ::TResponseEntry* FindEventEntry(int kind, UINT msg, UINT id) const override;     \
    static const ::TResponseEntry* ResponseEntries()

// Opens a function and an array that END_RESPONSE_TABLE closes. The entries stand inside a member
// of the class, so they may name its protected and private handlers. TMyClass lets the entry
// macros name the class without being given it, and is unused in a table without handlers.
#define OWL_RESPONSE_TABLE_HEAD_(cls)                                      \
    const ::TResponseEntry* cls::ResponseEntries() {                       \
        using TMyClass [[maybe_unused]] = cls;                             \
        static const ::TResponseEntry entries[] = {

// For a class without a base to ask: the search ends with its own table.
#define DEFINE_RESPONSE_TABLE(cls)                                                              \
    const ::TResponseEntry* cls::FindEventEntry(int k, UINT m, UINT i) const {                  \
        return ::OwlFindEntry(cls::ResponseEntries(), k, m, i);                                 \
    }                                                                                           \
    OWL_RESPONSE_TABLE_HEAD_(cls)

// The class's own table comes first, so its entry hides a base's entry for the same kind, code and
// id. The qualified base call is not virtual; a virtual one would come back to this function
// without end.
#define DEFINE_RESPONSE_TABLE1(cls, base)                                                       \
    const ::TResponseEntry* cls::FindEventEntry(int k, UINT m, UINT i) const {                  \
        if (const ::TResponseEntry* e = ::OwlFindEntry(cls::ResponseEntries(), k, m, i)) return e; \
        return base::FindEventEntry(k, m, i);                                                   \
    }                                                                                           \
    OWL_RESPONSE_TABLE_HEAD_(cls)

// The whole chain of base1 is searched before base2, so the order of the arguments settles which
// entry wins when both have one.
#define DEFINE_RESPONSE_TABLE2(cls, base1, base2)                                               \
    const ::TResponseEntry* cls::FindEventEntry(int k, UINT m, UINT i) const {                  \
        if (const ::TResponseEntry* e = ::OwlFindEntry(cls::ResponseEntries(), k, m, i)) return e; \
        if (const ::TResponseEntry* e = base1::FindEventEntry(k, m, i)) return e;               \
        return base2::FindEventEntry(k, m, i);                                                  \
    }                                                                                           \
    OWL_RESPONSE_TABLE_HEAD_(cls)

#define DEFINE_RESPONSE_TABLE3(cls, base1, base2, base3)                                        \
    const ::TResponseEntry* cls::FindEventEntry(int k, UINT m, UINT i) const {                  \
        if (const ::TResponseEntry* e = ::OwlFindEntry(cls::ResponseEntries(), k, m, i)) return e; \
        if (const ::TResponseEntry* e = base1::FindEventEntry(k, m, i)) return e;               \
        if (const ::TResponseEntry* e = base2::FindEventEntry(k, m, i)) return e;               \
        return base3::FindEventEntry(k, m, i);                                                  \
    }                                                                                           \
    OWL_RESPONSE_TABLE_HEAD_(cls)

// The End entry stops the search, so a table must not be left without it. The static_assert takes
// the semicolon written after the macro.
#define END_RESPONSE_TABLE                                        \
    { ::TResponseEntry::End, 0, 0, nullptr, nullptr }             \
    }                                                             \
    ;                                                             \
    return entries;                                               \
    }                                                             \
    static_assert(true)

// ---- entries ----------------------------------------------------------------------------
#define EV_COMMAND(id, method) \
    { ::TResponseEntry::Command, 0, static_cast<UINT>(id), nullptr, &::owl_detail::CallVoid<&TMyClass::method> }
// Lets one method serve several ids, as it receives the id that was dispatched.
#define EV_COMMAND_AND_ID(id, method) \
    { ::TResponseEntry::Command, 0, static_cast<UINT>(id), nullptr, &::owl_detail::CallWithId<&TMyClass::method> }
#define EV_COMMAND_ENABLE(id, method) \
    { ::TResponseEntry::Enable, 0, static_cast<UINT>(id), nullptr, &::owl_detail::CallEnabler<&TMyClass::method> }
// Msg holds the notification code and Id the control, so one control can have a separate entry for
// each code.
#define EV_CHILD_NOTIFY(id, code, method)                                                   \
    { ::TResponseEntry::Notify, static_cast<UINT>(code), static_cast<UINT>(id), nullptr,  \
      &::owl_detail::CallVoid<&TMyClass::method> }
#define EV_CHILD_NOTIFY_AND_CODE(id, code, method)                                          \
    { ::TResponseEntry::Notify, static_cast<UINT>(code), static_cast<UINT>(id), nullptr,  \
      &::owl_detail::CallWithId<&TMyClass::method> }
#define EV_BN_CLICKED(id, method) EV_CHILD_NOTIFY(id, BN_CLICKED, method)
#define EV_BN_DOUBLECLICKED(id, method) EV_CHILD_NOTIFY(id, BN_DOUBLECLICKED, method)
#define EV_EN_CHANGE(id, method) EV_CHILD_NOTIFY(id, EN_CHANGE, method)
#define EV_EN_KILLFOCUS(id, method) EV_CHILD_NOTIFY(id, EN_KILLFOCUS, method)
#define EV_EN_SETFOCUS(id, method) EV_CHILD_NOTIFY(id, EN_SETFOCUS, method)
#define EV_CBN_SELCHANGE(id, method) EV_CHILD_NOTIFY(id, CBN_SELCHANGE, method)
#define EV_CBN_DBLCLK(id, method) EV_CHILD_NOTIFY(id, CBN_DBLCLK, method)
#define EV_LBN_SELCHANGE(id, method) EV_CHILD_NOTIFY(id, LBN_SELCHANGE, method)
#define EV_LBN_DBLCLK(id, method) EV_CHILD_NOTIFY(id, LBN_DBLCLK, method)
#define EV_STN_CLICKED(id, method) EV_CHILD_NOTIFY(id, STN_CLICKED, method)
// WM_NOTIFY entries: `bool f(TNmUpDown&)` (false allows the change),
// `void f(TTwNotify&)`; label edits `bool f(TTwDispInfoNotify&)`: at the
// beginning true refuses the edit, at the end true takes the new text
// (without an entry the label stays as it was).
#define EV_UDN_DELTAPOS(id, method)                                                          \
    { ::TResponseEntry::Notify, static_cast<UINT>(UDN_DELTAPOS), static_cast<UINT>(id), nullptr, \
      &::owl_detail::CallNotifyRef<::TNmUpDown, &TMyClass::method> }
#define EV_TVN_SELCHANGED(id, method)                                                        \
    { ::TResponseEntry::Notify, static_cast<UINT>(TVN_SELCHANGED), static_cast<UINT>(id), nullptr, \
      &::owl_detail::CallNotifyRef<::TTwNotify, &TMyClass::method> }
#define EV_TVN_BEGINLABELEDIT(id, method)                                                    \
    { ::TResponseEntry::Notify, static_cast<UINT>(TVN_BEGINLABELEDIT), static_cast<UINT>(id), nullptr, \
      &::owl_detail::CallNotifyRef<::TTwDispInfoNotify, &TMyClass::method> }
#define EV_TVN_ENDLABELEDIT(id, method)                                                      \
    { ::TResponseEntry::Notify, static_cast<UINT>(TVN_ENDLABELEDIT), static_cast<UINT>(id), nullptr, \
      &::owl_detail::CallNotifyRef<::TTwDispInfoNotify, &TMyClass::method> }
#define EV_NOTIFY_AT_CHILD(code, method) \
    { ::TResponseEntry::Marker, static_cast<UINT>(code), 0, nullptr, &::owl_detail::MarkerDispatch }
// `LRESULT f(WPARAM, LPARAM)`.
#define EV_MESSAGE(msg, method) \
    { ::TResponseEntry::Message, static_cast<UINT>(msg), 0, nullptr, &::owl_detail::CallMessage<&TMyClass::method> }
// A registered message gets its number only at run time, so the entry carries the name and Msg
// stays 0.
#define EV_REGISTERED(name, method) \
    { ::TResponseEntry::Registered, 0, 0, name, &::owl_detail::CallMessage<&TMyClass::method> }
// Message handlers are virtual members; these entries only mark them.
#define OWL_EV_WM_(msg) { ::TResponseEntry::Marker, static_cast<UINT>(msg), 0, nullptr, &::owl_detail::MarkerDispatch }
// These take no method name and have the kind Marker, so dispatching one does not call the class's
// Ev function.
#define EV_WM_SIZE OWL_EV_WM_(WM_SIZE)
#define EV_WM_MOVE OWL_EV_WM_(WM_MOVE)
#define EV_WM_PAINT OWL_EV_WM_(WM_PAINT)
#define EV_WM_ERASEBKGND OWL_EV_WM_(WM_ERASEBKGND)
#define EV_WM_MOUSEMOVE OWL_EV_WM_(WM_MOUSEMOVE)
#define EV_WM_LBUTTONDOWN OWL_EV_WM_(WM_LBUTTONDOWN)
#define EV_WM_LBUTTONUP OWL_EV_WM_(WM_LBUTTONUP)
#define EV_WM_LBUTTONDBLCLK OWL_EV_WM_(WM_LBUTTONDBLCLK)
#define EV_WM_RBUTTONDOWN OWL_EV_WM_(WM_RBUTTONDOWN)
#define EV_WM_RBUTTONUP OWL_EV_WM_(WM_RBUTTONUP)
#define EV_WM_RBUTTONDBLCLK OWL_EV_WM_(WM_RBUTTONDBLCLK)
#define EV_WM_HSCROLL OWL_EV_WM_(WM_HSCROLL)
#define EV_WM_VSCROLL OWL_EV_WM_(WM_VSCROLL)
#define EV_WM_GETMINMAXINFO OWL_EV_WM_(WM_GETMINMAXINFO)
#define EV_WM_GETFONT OWL_EV_WM_(WM_GETFONT)
#define EV_WM_SETFONT OWL_EV_WM_(WM_SETFONT)
#define EV_WM_DROPFILES OWL_EV_WM_(WM_DROPFILES)
#define EV_WM_TIMER OWL_EV_WM_(WM_TIMER)
#define EV_WM_CLOSE OWL_EV_WM_(WM_CLOSE)
#define EV_WM_DESTROY OWL_EV_WM_(WM_DESTROY)
#define EV_WM_SETFOCUS OWL_EV_WM_(WM_SETFOCUS)
#define EV_WM_KILLFOCUS OWL_EV_WM_(WM_KILLFOCUS)
#define EV_WM_KEYDOWN OWL_EV_WM_(WM_KEYDOWN)
#define EV_WM_KEYUP OWL_EV_WM_(WM_KEYUP)
#define EV_WM_CHAR OWL_EV_WM_(WM_CHAR)
#define EV_WM_SHOWWINDOW OWL_EV_WM_(WM_SHOWWINDOW)
#define EV_WM_NCMOUSEMOVE OWL_EV_WM_(WM_NCMOUSEMOVE)
#define EV_WM_INITMENU OWL_EV_WM_(WM_INITMENU)
#define EV_WM_INITMENUPOPUP OWL_EV_WM_(WM_INITMENUPOPUP)
#define EV_WM_MENUSELECT OWL_EV_WM_(WM_MENUSELECT)
#define EV_WM_ENTERIDLE OWL_EV_WM_(WM_ENTERIDLE)
#define EV_WM_MDIACTIVATE OWL_EV_WM_(WM_MDIACTIVATE)
#define EV_WM_QUERYNEWPALETTE OWL_EV_WM_(WM_QUERYNEWPALETTE)
#define EV_WM_PALETTECHANGED OWL_EV_WM_(WM_PALETTECHANGED)
#define EV_WM_SETCURSOR OWL_EV_WM_(WM_SETCURSOR)
#define EV_WM_WININICHANGE OWL_EV_WM_(WM_WININICHANGE)
#define EV_WM_SYSCOMMAND OWL_EV_WM_(WM_SYSCOMMAND)
// Win32 has one colour message for each type of control; this marker holds the one for static
// controls.
#define EV_WM_CTLCOLOR OWL_EV_WM_(WM_CTLCOLORSTATIC)

// ---- command enablers --------------------------------------------------------------------
// Asks the windows on the command route whether the command can run now. A
// handler that does not call Enable leaves the decision to the next window;
// if none decides, the command is enabled only when some window on the route
// handles it.
class TCommandEnabler {
public:
    explicit TCommandEnabler(uint id, HWND receiver = nullptr) : Id(id), Receiver(receiver) {}
    virtual ~TCommandEnabler() = default;
    uint GetId() const { return Id; }
    HWND GetReceiver() const { return Receiver; }
    // Enable(false) is a decision too: with an unchanged text, ce.Enable(IsModified()) sets
    // Enabled to false and Decided to true, so the command stays off and is not left open for the
    // next window. An override has to keep both fields up to date.
    virtual void Enable(bool enable = true) {
        Enabled = enable;
        Decided = true;
    }
    // Does nothing here; an enabler whose item shows a text overrides it.
    virtual void SetText(const char*) {}
    enum { Unchecked, Checked, Indeterminate };
    // Does not touch Decided, so a handler that only sets the check still leaves the enabling
    // open.
    virtual void SetCheck(int state) { Check = state; }
    // Tells whether Enable was called, not whether a command entry was found; CommandSeen answers
    // that.
    bool GetHandled() const { return Decided; }
    // False both when a handler refused and when none decided; GetHandled tells the two apart.
    bool IsEnabled() const { return Enabled; }
    // A window on the route has a command entry for the id.
    void SetCommandSeen() { Seen = true; }
    bool CommandSeen() const { return Seen; }
    // Applies the result to the item (menu entry, gadget).
    virtual void Apply() {}
    bool Decided = false;
    bool Enabled = false;
    bool Seen = false;
    // -1 means that no handler set a state; 0 could not say so, since it is Unchecked.
    int Check = -1;

protected:
    uint Id;
    HWND Receiver;
};
