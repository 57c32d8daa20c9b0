// com_object.h: what every COM object of the layer shares: its reference count, the table of
// interfaces it answers to, and its entry in the list of live objects that lets a method check
// an interface pointer a caller handed in before it treats it as one of ours.
//
//   class DDPalette : public ComObject<DDPalette, IDirectDrawPalette>
//   {
//       static constexpr const IID* kInterfaces[] = {&IID_IUnknown, &IID_IDirectDrawPalette};
//       ...
//   };
//
//   DDPalette* p = ComCast<DDPalette>(lpDDPalette); // null unless a live palette of ours
//
// The derived class may define, and the base then calls instead of its own:
//   void LastReleased()                        what the last Release does (default: delete)
//   HRESULT QueryOther(REFIID, LPVOID*)        interfaces kept by another object (default:
//                                              E_NOINTERFACE)
//
// Each interface has exactly one implementation in the layer, so an interface pointer found
// in the list under its interface is an object of that class.
#pragma once

#include <windows.h>

// The list of live objects: each by the interface pointer it hands out and the interface it
// implements (`kind` is an address unique to the interface). Looked up by address only: a
// pointer is never read to decide whether it is ours.
void ComRegistryAdd(const void* pointer, const void* kind);
void ComRegistryRemove(const void* pointer);
bool ComRegistryHolds(const void* pointer, const void* kind);

template <class Interface> struct ComKind
{
    static constexpr char tag = 0; // only its address is used
};

// TRUE when `pointer` is a live object of this layer that implements `Interface`.
template <class Interface> inline bool ComIsLive(const Interface* pointer)
{
    return pointer && ComRegistryHolds(pointer, &ComKind<Interface>::tag);
}

template <class Derived, class Interface> class ComObject : public Interface
{
  public:
    typedef Interface InterfaceType;

    ComObject() { ComRegistryAdd(static_cast<Interface*>(this), &ComKind<Interface>::tag); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, LPVOID* ppvObj) override
    {
        if (!ppvObj)
            return E_INVALIDARG; // DDERR_INVALIDPARAMS
        *ppvObj = NULL;
        for (const IID* answered : Derived::kInterfaces)
            if (IsEqualIID(riid, *answered))
            {
                AddRef();
                *ppvObj = static_cast<Interface*>(this);
                return S_OK;
            }
        return static_cast<Derived*>(this)->QueryOther(riid, ppvObj);
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        if (refs == 0)
            return 0;
        if (--refs)
            return refs;
        static_cast<Derived*>(this)->LastReleased();
        return 0;
    }

  protected:
    // A count of 0 on a live object means another object owns it (a member of a surface's
    // chain, which goes with its root) and a Release gives nothing back.
    ULONG refs = 1;

    ~ComObject() override { ComRegistryRemove(static_cast<Interface*>(this)); }

    void LastReleased() { delete this; }
    HRESULT QueryOther(REFIID, LPVOID*) { return E_NOINTERFACE; }
};

// The object behind an interface pointer a caller handed in, or null when the pointer is null,
// foreign or already freed.
template <class Object> inline Object* ComCast(typename Object::InterfaceType* pointer)
{
    return ComIsLive(pointer) ? static_cast<Object*>(pointer) : nullptr;
}
