// FileResource.h: the base of components fed by one file: a child stream
// "File" of kind N names the file, and base references let the stream find
// its directory on the resource or further up.
#ifndef GV_APPLICATION_FILERESOURCE_H
#define GV_APPLICATION_FILERESOURCE_H

#include "application/Stream.h"

#include "framework/BindingTable.h"
#include "framework/TypedBinding.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>

// Base is the component class the resource extends (its constructor takes
// the name), N the stream kind: 1 input, 2 output. Abstract. Archives hold
// the Base part as "BaseType"; the path travels as the "FilePath" of the
// child "File".
template <class Base, int N> class CFileResource : public Base {
public:
  // One binding, "File": the stream context of kind N, not optional,
  // resolved, passing changes on.
  class CFileResourceTable : public CBindingTable {
  public:
    CFileResourceTable() : File("File", false, ORVCS_RESOLVED, true) {
      AddBinding(&File);
    }
    CTypedBinding<CStreamContext<N>, CComponent> File;
  };

  ~CFileResource() override = 0;

  static CFileResourceTable &GetStaticBindingTable() {
    static CFileResourceTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }

protected:
  // The name only: the construction of a resource read from an archive.
  explicit CFileResource(const std::string &name) : Base(name) {}
  // A path that is not empty gets the child "File", a CFileStream<N> for
  // it with the base reference "Base0" to its parent; the resource itself
  // always gets "Base0" to its own parent.
  CFileResource(const std::string &name,
                const boost::filesystem::path &filePath)
      : Base(name) {
    if (!filePath.empty()) {
      auto stream = std::make_unique<CFileStream<N>>("File", filePath);
      stream->AddParentBaseReference(0);
      this->AddChild(std::move(stream));
    }
    this->AddParentBaseReference(0);
  }

private:
  GV_DECLARE_SERIALIZE();
};

template <class Base, int N> CFileResource<Base, N>::~CFileResource() = default;

extern template class CFileResource<CParentComponent, 2>;

#endif
