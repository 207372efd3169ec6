// Object base and run-time class records.
//
// A class with a record can be made by name-less dynamic creation: code that
// holds only an object's record (GetRuntimeClass) calls CreateObject on it to
// get a new default-constructed object of the same class. Image conversion
// relies on this to keep producing images of a plug-in's class.
//
// Declare a record inside a class with PL_DECLARE_DYNCREATE(Class) and define
// it in one source file with PL_IMPLEMENT_DYNCREATE(Class, Base, schema).
#pragma once

#include <new>

#include "core/PLExport.h"

class CObject;
class CArchive;
class CDumpContext;

struct PALLAS_API CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    unsigned int m_wSchema;
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* (*m_pfnGetBaseClass)();

    // A new object of the class, or null when the class cannot be created
    // dynamically or memory runs out.
    CObject* CreateObject() const;
    // True when this class is `base` or derives from it.
    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class PALLAS_API CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();
    // Serialisation and diagnostic hooks; the library uses none of them and
    // the base versions do nothing.
    virtual void Serialize(CArchive& archive);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& context) const;

    bool IsKindOf(const CRuntimeClass* record) const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
    static CRuntimeClass* _GetBaseClass();
};

#define PL_RUNTIME_CLASS(name) (&name::class##name)

#define PL_DECLARE_DYNCREATE(name)                                             \
public:                                                                        \
    static CRuntimeClass class##name;                                          \
    static CObject* CreateObject();                                            \
    CRuntimeClass* GetRuntimeClass() const override;                           \
                                                                               \
protected:                                                                     \
    static CRuntimeClass* _GetBaseClass();                                     \
                                                                               \
public:

#define PL_IMPLEMENT_DYNCREATE(name, base, schema)                             \
    CRuntimeClass name::class##name = {#name, static_cast<int>(sizeof(name)), \
                                       schema, &name::CreateObject,            \
                                       &name::_GetBaseClass};                  \
    CObject* name::CreateObject()                                              \
    {                                                                          \
        return new (std::nothrow) name;                                        \
    }                                                                          \
    CRuntimeClass* name::GetRuntimeClass() const                               \
    {                                                                          \
        return &name::class##name;                                             \
    }                                                                          \
    CRuntimeClass* name::_GetBaseClass()                                       \
    {                                                                          \
        return &base::class##base;                                             \
    }
