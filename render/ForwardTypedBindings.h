// ForwardTypedBindings.h: the typed bindings to classes that are declared
// here but defined elsewhere. Each instance is declared extern template; the
// source that defines the class instantiates the binding next to it
// (including framework/TypedBinding.h). Engine code that must reach such a
// binding reads it by its name in the bound component's table
// (framework/BindingLookup.h), so that it never builds the binding itself.
// The engine library must not refer to an instance before it is defined
// there, so a class table holding one is built by inline functions of its
// header (as CDevice's is) and only where a concrete class is made.
#ifndef GV_RENDER_FORWARDTYPEDBINDINGS_H
#define GV_RENDER_FORWARDTYPEDBINDINGS_H

#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/NamedBindingContext.h"
#include "framework/TypedBindingDeclaration.h"

class CPipeline;
class CRenderTargetCollection;
class CShaderOutputCollection;
class CWindowBaseContext;

extern template class CTypedBinding<CWindowBaseContext, CComponent>;
extern template class CTypedBinding<CContext, CPipeline>;
extern template class CTypedBinding<CContext, CRenderTargetCollection>;
extern template class CTypedBinding<
    CNamedBindingContext<CShaderOutputCollection>, CComponent>;

#endif
