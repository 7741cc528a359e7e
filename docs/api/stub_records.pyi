# The records whose keys are fixed, for the stubs' annotations. Prepended to
# the generated stubs of both modules by scripts/docstrings.py.
from typing import TypedDict, type_check_only

@type_check_only
class ChordDescriptors(TypedDict):
    predominant_chord: str
    chord_change_rate: float
    n_unique: int

@type_check_only
class AggressionRecord(TypedDict):
    aggression_score: float | None
    aggression_confidence: float
    aggression_forcefulness: float
    aggression_harshness: float
    aggression_tension: float
    aggression_rhythm: float
    aggression_model_id: str

# "class" is a keyword, so this record takes the functional form.
FeatureDependency = TypedDict("FeatureDependency", {
    "name": str,
    "class": str,
    "required_evidence": list[str],
    "needs_extended": bool,
    "opt_in_only": bool,
    "full_only": bool,
})

