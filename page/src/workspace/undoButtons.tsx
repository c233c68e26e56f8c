// The undo and redo buttons; the toolbar of every view shows them.
import { canRedo, canUndo, REDO_TIP, UNDO_TIP, unRedo, unUndo } from './undo';

export function UndoButtons() {
  return (
    <div class="group undoBtns">
      <button data-undo="undo" disabled={!canUndo.value} title={UNDO_TIP} aria-label={UNDO_TIP} onClick={unUndo}>↶</button>
      <button data-undo="redo" disabled={!canRedo.value} title={REDO_TIP} aria-label={REDO_TIP} onClick={unRedo}>↷</button>
    </div>
  );
}
