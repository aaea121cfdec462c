// Focus moved a frame later, once the closing dialog has gone.

/** Focuses `target()` on the next frame, unless a dialog opened meanwhile holds the focus: a key pressed right after a close must not send the next dialog's typing elsewhere. */
export function focusNextFrame(target: () => HTMLElement | null | undefined): void {
  requestAnimationFrame(() => {
    if (document.activeElement?.closest?.('[role=dialog], [role=alertdialog], dialog')) return;
    target()?.focus();
  });
}
