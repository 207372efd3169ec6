/// \file
/// Object base and run-time class records.
///
/// A class with a record can be made by name-less dynamic creation: code that
/// holds only an object's record (GetRuntimeClass) calls CreateObject on it to
/// get a new default-constructed object of the same class. Image conversion
/// relies on this to keep producing images of a plug-in's class.
///
/// Declare a record inside a class with PL_DECLARE_DYNCREATE(Class) and define
/// it in one source file with PL_IMPLEMENT_DYNCREATE(Class, Base, schema).
#pragma once

#include <new>

#include "core/PLExport.h"

class CObject;
class CArchive;
class CDumpContext;

/// The run-time record of a class: its name, size and how to make one.
/// Records are static objects of the library or of a plug-in, never freed.
struct PALLAS_API CRuntimeClass {
    const char* m_lpszClassName;            ///< the class's name
    int m_nObjectSize;                      ///< sizeof the class
    unsigned int m_wSchema;                 ///< the schema number given to PL_IMPLEMENT_DYNCREATE
    CObject* (*m_pfnCreateObject)();        ///< makes a new object, or null when the class has none
    CRuntimeClass* (*m_pfnGetBaseClass)();  ///< returns the base class's record (null for CObject)

    /// \return a new default-constructed object of the class, which the
    ///         caller owns and deletes through its virtual destructor; or null
    ///         when the class cannot be created dynamically or memory runs out
    CObject* CreateObject() const;
    /// \param base another record
    /// \return true when this class is `base` or derives from it
    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

/// The base of the classes with a run-time record (CFile, PLImage).
class PALLAS_API CObject {
public:
    /// \return the record of the object's own class (static storage)
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();
    /// A serialisation hook; the library uses none and it does nothing.
    /// \param archive unused
    virtual void Serialize(CArchive& archive);
    /// A diagnostic hook; does nothing.
    virtual void AssertValid() const;
    /// A diagnostic hook; does nothing.
    /// \param context unused
    virtual void Dump(CDumpContext& context) const;

    /// \param record a class record
    /// \return true when the object's class is `record` or derives from it
    bool IsKindOf(const CRuntimeClass* record) const;

    /// CObject's own record.
    static CRuntimeClass classCObject;

protected:
    CObject() = default;
    /// CObject has no data: copies are the derived class's.
    CObject(const CObject&) = default;
    /// CObject has no data: copies are the derived class's.
    /// \return this object
    CObject& operator=(const CObject&) = default;
    /// \return the base's record: null, as CObject has none
    static CRuntimeClass* _GetBaseClass();
};

/// The record of class `name`, as a `CRuntimeClass*`.
#define PL_RUNTIME_CLASS(name) (&name::class##name)

/// Declares, inside class `name`, its record classname, CreateObject and
/// GetRuntimeClass.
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

/// Defines, in one source file, the record and functions that
/// PL_DECLARE_DYNCREATE declared for class `name` derived from `base`.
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
