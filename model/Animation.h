// Animation.h: the base of animation components and their contexts, which
// hand out key tracks by name, and the plain animation that holds its
// tracks as authored.
#ifndef GV_MODEL_ANIMATION_H
#define GV_MODEL_ANIMATION_H

#include "model/AnimatedValue.h"

#include "framework/LockableContext.h"
#include "framework/ParentComponent.h"

#include "persistence/Serializable.h"
#include "persistence/String.h"

#include <boost/container/flat_map.hpp>

#include <memory>
#include <string>
#include <typeinfo>

// An animation component; no fields and no bindings of its own. Archives
// hold the CParentComponent part as "BaseType".
class CAnimation : public CParentComponent {
public:
  ~CAnimation() override = 0;

protected:
  explicit CAnimation(const std::string &name) : CParentComponent(name) {}

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CAnimation)

// The context of an animation: finds its tracks by name and value type.
class CAnimationContext : public CLockableContext {
public:
  ~CAnimationContext() override;

  // The track of that name whose values have the type, or null. The track
  // stays valid until the animation changes or its context is decompiled.
  virtual const CAnimatedValue *
  FindAnimatedValue(const std::string &name,
                    const std::type_info &valueType) const = 0;
};

// Named tracks, owned and ordered by name. Archives hold the CAnimation
// part as "BaseType", then "AnimatedValueMap": "nMapEntry", then per track
// "Key" (the name) and "Value" (the track through a polymorphic pointer).
// Loading constructs it named "PlainAnimation" without tracks.
class CPlainAnimation : public CAnimation {
public:
  typedef boost::container::flat_map<CString, std::unique_ptr<CAnimatedValue>>
      AnimatedValueMap;

  explicit CPlainAnimation(const std::string &name);
  ~CPlainAnimation() override;

  // A new CPlainAnimationContext.
  CContext *CreateContext() override;

  // Adds the track under the name. False when the name is taken or the
  // track is null; the new track is then deleted and the old one stays.
  bool AddAnimatedValue(const std::string &name,
                        std::unique_ptr<CAnimatedValue> track);
  // Puts the track in place of the one of that name (or adds it) and
  // deletes the old one. Contexts see the change after MarkChanged.
  void ReplaceAnimatedValue(const std::string &name,
                            std::unique_ptr<CAnimatedValue> track);

  const AnimatedValueMap &GetAnimatedValueMap() const {
    return m_animatedValueMap;
  }

private:
  GV_DECLARE_SERIALIZE();

  AnimatedValueMap m_animatedValueMap;
};

GV_EXPORT_KEY(CPlainAnimation)

// Reads the plain animation's tracks in place; its compile does no work.
class CPlainAnimationContext : public CAnimationContext {
public:
  ~CPlainAnimationContext() override;

  const CAnimatedValue *
  FindAnimatedValue(const std::string &name,
                    const std::type_info &valueType) const override;
};

#endif
