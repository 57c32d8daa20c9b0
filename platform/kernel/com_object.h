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
// An object with a second interface implemented in a higher module (the DirectDraw object's
// IDirect3D7) holds it as a ComPart: the part sends IUnknown's methods to its owner, so the
// object keeps one identity and one count, and the owner frees the part when it goes.
//
// Each interface has exactly one implementation in the layer, so an interface pointer found
// in the list under its interface is an object of that class.
//
// The layer's own holds of objects are ComRefs: a hold gives its reference back when it is
// replaced or goes, so no AddRef is paired with a Release by hand.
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

// An interface of another object (its owner): same identity, same count. The part does not
// hold its owner, which frees it (delete) as the owner goes.
template <class Derived, class Interface> class ComPart : public Interface
{
  public:
    typedef Interface InterfaceType;

    explicit ComPart(IUnknown* owner) : owner_(owner)
    {
        ComRegistryAdd(static_cast<Interface*>(this), &ComKind<Interface>::tag);
    }
    ComPart(const ComPart&) = delete;
    ComPart& operator=(const ComPart&) = delete;
    virtual ~ComPart() { ComRegistryRemove(static_cast<Interface*>(this)); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, LPVOID* ppvObj) override
    {
        return owner_->QueryInterface(riid, ppvObj);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

  protected:
    IUnknown* owner_;
};

// A counted hold of a COM object: Hold takes a reference of its own, Adopt takes over one the
// caller already has; the reference is given back when the hold is replaced, reset or goes.
template <class T> class ComRef
{
  public:
    ComRef() = default;
    ComRef(const ComRef& other) : p_(other.p_) { AddRefHeld(); }
    ComRef(ComRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~ComRef() { Reset(); }
    ComRef& operator=(ComRef other) noexcept
    {
        T* old = p_;
        p_ = other.p_;
        other.p_ = old;
        return *this;
    }

    static ComRef Hold(T* p)
    {
        ComRef r;
        r.p_ = p;
        r.AddRefHeld();
        return r;
    }
    static ComRef Adopt(T* p)
    {
        ComRef r;
        r.p_ = p;
        return r;
    }
    // Holds `p` instead (AddRef first, so holding what is held already is safe).
    void Reset(T* p = nullptr)
    {
        if (p)
            p->AddRef();
        T* old = p_;
        p_ = p;
        if (old)
            old->Release();
    }
    // Where a call that hands out a reference writes it: the old hold given back first.
    T** Out()
    {
        Reset();
        return &p_;
    }
    // A new reference for a caller (an out parameter); null stays null.
    T* Share() const
    {
        if (p_)
            p_->AddRef();
        return p_;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    void AddRefHeld()
    {
        if (p_)
            p_->AddRef();
    }
    T* p_ = nullptr;
};

// The object behind an interface pointer a caller handed in, or null when the pointer is null,
// foreign or already freed.
template <class Object> inline Object* ComCast(typename Object::InterfaceType* pointer)
{
    return ComIsLive(pointer) ? static_cast<Object*>(pointer) : nullptr;
}
